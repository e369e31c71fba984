#!/usr/bin/env bash
# The server over the simulated network at two scales, the same scenario and client load on each:
# 8 OLTs x 500 ONUs (reference) and 64 OLTs x 500 ONUs with a UNM2000 database of 100,000 ONUs.
# Prints each run's summary, then, side by side, calls per second, p99 per method and the server's
# resident memory at each scale with the ratio of the large scale to the reference.
# Minutes per scale: SOAK_MINUTOS (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/comum.sh
minutos="${SOAK_MINUTOS:-5}"
pasta="$(mktemp -d /tmp/orvalis-soak-escalas.XXXXXX)"
# A run that breaks an invariant still has its figures: its exit code is reported, not fatal.
rodar() {
  local nome="$1"; shift
  local codigo=0
  build/tests/rede/orvalis-soak --minutos "$minutos" "$@" --relatorio "$pasta/$nome/relatorio.html" \
    > "$pasta/$nome.txt" 2> "$pasta/$nome.err" || codigo=$?
  echo "$nome: saída $codigo ($*)"
}
rodar ref --olts 8 --onus 500 --roteadores 4 --onus-unm 20000
rodar grande --olts 64 --onus 500 --roteadores 8 --onus-unm 100000
echo; cat "$pasta/ref.txt"; echo; cat "$pasta/grande.txt"; echo

# the summary's lines: "método chamadas p50 p99 máx desfechos", then the line of calls per second
p99() { awk '/^método/ {t = 1; next} / chamadas em / {t = 0} t && NF >= 5 {print $1, $4}' "$1"; }
figura() { grep -o "[0-9.]* $2" "$1" | head -1 | grep -o '^[0-9.]*' || true; }
linha() { printf '%-26s %12s %12s %8s\n' "$@"; }
linha "" "referência" "grande" "razão"
for f in "chamadas/s" "MB no máximo" "MB no fim"; do
  a=$(figura "$pasta/ref.txt" "$f"); b=$(figura "$pasta/grande.txt" "$f")
  [ -n "$a" ] && [ -n "$b" ] && linha "$f" "$a" "$b" "$(razao "$b" "$a" 2)"
done
echo "p99 por método (ms):"
join <(p99 "$pasta/ref.txt" | sort) <(p99 "$pasta/grande.txt" | sort) | while read -r m a b; do
  linha "$m" "$a" "$b" "$(razao "$b" "$a" 2)"
done
echo "relatórios: $pasta/ref/relatorio.html $pasta/grande/relatorio.html"
