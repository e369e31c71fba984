#!/usr/bin/env bash
# The cost of counting: TesteSimples (answered on the network threads) and UserIsAdmin (a worker
# and the system database) with the server's metrics on against the same build with them off
# ([metricas] ativas=0), two servers on the same database, in alternating passes of the same run,
# with build/bench/carga_http as the load generator (64 keep-alive connections). Prints each
# figure and the ratio on/off; the goal is a cost under 3 % of throughput (ratio >= 0.97).
# DURACAO (seconds per pass, default 6), PASSES (default 3), CONEXOES (default 64).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x dist/bin/servidor ] && [ -x build/bench/carga_http ] || scripts/build >/dev/null
ulimit -n 8192 2>/dev/null || ulimit -n "$(ulimit -Hn)"

DURACAO="${DURACAO:-6}"
PASSES="${PASSES:-3}"
CONEXOES="${CONEXOES:-64}"
CARGA=build/bench/carga_http
tmp="$(mktemp -d /tmp/orvalis-bench-metricas.XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

. bench/comum.sh

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at start"

# one installation root, one database; each server reads its own parameter file, so each runs
# from a copy of bin/ beside the shared database (the root is the parent of the executable's folder)
cp -r dist "$tmp/root"; rm -rf "$tmp/root/db/"* "$tmp/root/logs/"*
"$tmp/root/bin/orvalis-db" init >/dev/null
echo 'bench-senha' | "$tmp/root/bin/orvalis-db" admin bench >/dev/null
declare -A PORTA
for modo in on off; do
  r="$tmp/$modo"; mkdir -p "$r/configs"
  cp -r "$tmp/root/bin" "$tmp/root/lib" "$r/"; ln -s "$tmp/root/db" "$r/db"
  PORTA[$modo]=$(porta_livre)
  printf '[servidor]\nporta=%s\nendereco=127.0.0.1\n[metricas]\nativas=%s\n' "${PORTA[$modo]}" "$([ $modo = on ] && echo 1 || echo 0)" \
    > "$r/configs/parametros.ini"
  "$r/bin/servidor" & pids+=($!)
  esperar "${PORTA[$modo]}"
done
ligadas=0
for _ in $(seq 50); do  # the port answers a moment before the first scrape does on a loaded machine
  curl -sf "http://127.0.0.1:${PORTA[on]}/metrics" | grep -q '^# TYPE orvalis_chamadas_total' && { ligadas=1; break; }
  sleep 0.2
done
[ "$ligadas" = 1 ] || { echo "metrics are not on" >&2; exit 1; }
[ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:${PORTA[off]}/metrics")" != 200 ] || { echo "metrics are not off" >&2; exit 1; }

BASE="/datasnap/rest/TMetodosFH"
declare -A KEY
for modo in on off; do
  KEY[$modo]=$(curl -s -X POST -d '["bench","bench-senha"]' "http://127.0.0.1:${PORTA[$modo]}$BASE/Login" |
               python3 -c 'import json,sys;print(json.load(sys.stdin)["result"][1])')
done

medir() {  # port path -> req/s
  local r nao erros
  r=$("$CARGA" "$1" "$2" "$CONEXOES" "$DURACAO" 2)
  read -r rps _ _ nao erros <<<"$r"
  [ "$nao" = 0 ] && [ "$erros" = 0 ] || echo "  warning: $2: $nao answers not 200, $erros connection errors" >&2
  echo "$rps"
}

printf '\n%s connections, %s alternating passes of %ss each (off, on, off, on, ...)\n' "$CONEXOES" "$PASSES" "$DURACAO"
printf '  %-14s %14s %14s %10s\n' method "off req/s" "on req/s" "on/off"
for metodo in TesteSimples UserIsAdmin; do
  off=(); on=()
  for _ in $(seq "$PASSES"); do
    for modo in off on; do
      alvo="$BASE/TesteSimples"; [ "$metodo" = UserIsAdmin ] && alvo="$BASE/UserIsAdmin/${KEY[$modo]}/1"
      v=$(medir "${PORTA[$modo]}" "$alvo")
      if [ "$modo" = on ]; then on+=("$v"); else off+=("$v"); fi
    done
  done
  A=$(media "${off[@]}"); B=$(media "${on[@]}")
  printf '  %-14s %14s %14s %10s\n' "$metodo" "$A" "$B" "$(razao "$B" "$A")"
done
printf '\nthe server with metrics on counted %s calls\n' \
  "$(curl -s "http://127.0.0.1:${PORTA[on]}/metrics" | awk '/^orvalis_chamadas_total/ {s += $2} END {print s}')"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
