#!/usr/bin/env bash
# The server over the simulated network at two scales, the same scenario and client load on each:
# 8 OLTs x 500 ONUs (reference) and 64 OLTs x 500 ONUs with a UNM2000 database of 100,000 ONUs.
# Prints each run's calls per second, latency per method and the server's memory, and the ratios
# of the large scale to the reference. Minutes per scale: SOAK_MINUTOS (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
minutos="${SOAK_MINUTOS:-5}"
pasta="$(mktemp -d /tmp/orvalis-soak-escalas.XXXXXX)"
build/tests/rede/orvalis-soak --minutos "$minutos" --olts 8 --onus 500 --roteadores 4 --onus-unm 20000 \
  --relatorio "$pasta/ref/relatorio.html" > "$pasta/ref.txt" || true
build/tests/rede/orvalis-soak --minutos "$minutos" --olts 64 --onus 500 --roteadores 8 --onus-unm 100000 \
  --relatorio "$pasta/grande/relatorio.html" > "$pasta/grande.txt" || true
cat "$pasta/ref.txt"; echo; cat "$pasta/grande.txt"; echo
figura() { grep -o "$2" "$1" | head -1 | grep -o '[0-9.]*' | head -1; }
for f in "chamadas/s" "MB no máximo"; do
  padrao="[0-9.]* $f"
  a=$(figura "$pasta/ref.txt" "$padrao"); b=$(figura "$pasta/grande.txt" "$padrao")
  [ -n "$a" ] && [ -n "$b" ] && echo "$f: referência $a, escala grande $b, razão $(echo "scale=2; $b / $a" | bc)"
done
echo "relatórios: $pasta/ref/relatorio.html $pasta/grande/relatorio.html"
