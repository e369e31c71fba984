# Helpers shared by the shell benchmarks (sourced, not run).
# porta_livre: a free TCP port on 127.0.0.1; esperar PORT: until it accepts (10 s at most);
# razao A B [DECIMALS]: A/B (3 decimals unless told); media X... and mediana X...: the mean and
# the median, no decimals.
porta_livre() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }
esperar() { for _ in $(seq 200); do (echo > /dev/tcp/127.0.0.1/$1) 2>/dev/null && return 0; sleep 0.05; done; return 1; }
razao() { python3 -c "import sys; a, b, c = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]); print(f'{a / b:.{c}f}' if b else 'n/a')" "$1" "$2" "${3:-3}"; }
media() { python3 -c "import sys; v = [float(x) for x in sys.argv[1:]]; print(f'{sum(v) / len(v):.0f}')" "$@"; }
mediana() { python3 -c "import statistics, sys; print(f'{statistics.median(float(x) for x in sys.argv[1:]):.0f}')" "$@"; }
