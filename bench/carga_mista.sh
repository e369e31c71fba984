#!/usr/bin/env bash
# Load test: 200 clients for 60 s (DURACAO) mixing Login, TesteSimples and a listing
# (OltsListar with a key), against the installed server on 127.0.0.1. Prints requests per
# second, errors (must be 0), p99 latency and the server's peak resident memory, with the
# ratio of the mixed rate to TesteSimples alone at the same concurrency, measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x dist/bin/servidor ] || scripts/build >/dev/null

DURACAO="${DURACAO:-60s}"
CLIENTES="${CLIENTES:-200}"
tmp="$(mktemp -d /tmp/orvalis-bench-carga.XXXXXX)"
srv_pid=""
cleanup() {
  [ -n "$srv_pid" ] && kill "$srv_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

. bench/comum.sh

cp -r dist "$tmp/root"; rm -rf "$tmp/root/db/"* "$tmp/root/logs/"*
P=$(porta_livre)
printf '[servidor]\nporta=%s\nendereco=127.0.0.1\n' "$P" > "$tmp/root/configs/parametros.ini"
"$tmp/root/bin/orvalis-db" init >/dev/null
echo 'bench-senha' | "$tmp/root/bin/orvalis-db" admin bench >/dev/null
ulimit -n 4096 2>/dev/null || true
"$tmp/root/bin/servidor" & srv_pid=$!
esperar "$P"
BASE="http://127.0.0.1:$P/datasnap/rest/TMetodosFH"
KEY=$(curl -s -X POST -d '["bench","bench-senha"]' "$BASE/Login" | python3 -c 'import json,sys;print(json.load(sys.stdin)["result"][1])')

cat > "$tmp/mista.lua" <<LUA
local n = 0
local pedidos = {}
function init(args)
  pedidos[1] = wrk.format("POST", "/datasnap/rest/TMetodosFH/Login", {["Content-Type"]="application/json"}, '["bench","bench-senha"]')
  pedidos[2] = wrk.format("GET", "/datasnap/rest/TMetodosFH/TesteSimples")
  pedidos[3] = wrk.format("GET", "/datasnap/rest/TMetodosFH/OltsListar/$KEY")
end
function request()
  n = n + 1
  return pedidos[(n % 3) + 1]
end
LUA

medir() {  # script-or-empty url -> "rps p99 errors"
  local saida
  if [ -n "$1" ]; then saida=$(wrk -t2 -c"$CLIENTES" -d"$DURACAO" --latency -s "$1" "$2")
  else saida=$(wrk -t2 -c"$CLIENTES" -d"${DURACAO_REF:-10s}" --latency "$2"); fi
  local rps p99 erros
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$saida")
  p99=$(awk '$1=="99%" {print $2}' <<<"$saida")
  erros=$(awk '/Non-2xx/ {n+=$NF} /Socket errors/ {gsub(",","");n+=$4+$6+$8+$10} END {print n+0}' <<<"$saida")
  [ "$erros" = 0 ] || echo "$saida" >&2
  echo "$rps $p99 $erros"
}

read REF_RPS REF_P99 REF_ERR < <(medir "" "$BASE/TesteSimples")
read RPS P99 ERR < <(medir "$tmp/mista.lua" "http://127.0.0.1:$P")
PICO=$(awk '/VmHWM/ {print $2}' /proc/$srv_pid/status)

printf 'Mixed load, %s clients, %s (Login, TesteSimples, OltsListar in turn; wrk -t2)\n' "$CLIENTES" "$DURACAO"
printf '  TesteSimples alone     %10.0f req/s   p99 %s   errors %s\n' "$REF_RPS" "$REF_P99" "$REF_ERR"
printf '  mixed                  %10.0f req/s   p99 %s   errors %s   ratio to TesteSimples %.2f\n' \
  "$RPS" "$P99" "$ERR" "$(echo "$RPS / $REF_RPS" | bc -l)"
printf '  server peak resident memory %8.1f MB\n' "$(echo "$PICO / 1024" | bc -l)"
[ "$ERR" = "0" ] || { echo "  ERRORS: $ERR" >&2; exit 1; }
