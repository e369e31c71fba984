#!/usr/bin/env bash
# Throughput and p99 latency of TesteSimples and of an authenticated UserIsAdmin at 64
# connections, against nginx serving a static file of similar size in the same run; then the
# server's resident memory idle and with 10,000 idle client sessions. Everything on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x dist/bin/servidor ] || scripts/build >/dev/null

DURACAO="${DURACAO:-8s}"
tmp="$(mktemp -d /tmp/orvalis-bench-rpc.XXXXXX)"
chmod 755 "$tmp"  # nginx workers read the static file
srv_pid=""; ngx_pid=""
cleanup() {
  [ -n "$srv_pid" ] && kill "$srv_pid" 2>/dev/null || true
  [ -n "$ngx_pid" ] && kill "$ngx_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

porta_livre() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }
esperar() { for _ in $(seq 200); do (echo > /dev/tcp/127.0.0.1/$1) 2>/dev/null && return 0; sleep 0.05; done; return 1; }
rss_kb() { awk '/VmRSS/ {print $2}' /proc/$1/status; }

# the server in a private installation root
cp -r dist "$tmp/root"; rm -rf "$tmp/root/db/"* "$tmp/root/logs/"*
P_SRV=$(porta_livre)
printf '[servidor]\nporta=%s\nendereco=127.0.0.1\n' "$P_SRV" > "$tmp/root/configs/parametros.ini"
"$tmp/root/bin/orvalis-db" init >/dev/null
echo 'bench-senha' | "$tmp/root/bin/orvalis-db" admin bench >/dev/null
"$tmp/root/bin/servidor" & srv_pid=$!
esperar "$P_SRV"
sleep 0.5
RSS_IDLE=$(rss_kb "$srv_pid")

BASE="http://127.0.0.1:$P_SRV/datasnap/rest/TMetodosFH"
# 10,000 idle client sessions: calls that never send their session back
python3 - "$P_SRV" <<'PY'
import http.client, sys
c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]))
for _ in range(10000):
    c.request("GET", "/datasnap/rest/TMetodosFH/TesteSimples"); c.getresponse().read()
PY
sleep 0.5
RSS_10K=$(rss_kb "$srv_pid")
KEY=$(curl -s -X POST -d '["bench","bench-senha"]' "$BASE/Login" | python3 -c 'import json,sys;print(json.load(sys.stdin)["result"][1])')
SESSAO=$(curl -s -i "$BASE/TesteSimples" | awk -F'dssession=' '/^Pragma/ {print $2}' | tr -d '\r')

# nginx with a file as large as TesteSimples' answer
P_NGX=$(porta_livre)
mkdir -p "$tmp/nginx/www"
printf '{"result":["12:34:56 789"]}' > "$tmp/nginx/www/t.json"
cat > "$tmp/nginx/nginx.conf" <<NGX
worker_processes auto;
daemon off;
error_log $tmp/nginx/error.log;
pid $tmp/nginx/nginx.pid;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $tmp/nginx; proxy_temp_path $tmp/nginx; fastcgi_temp_path $tmp/nginx;
  uwsgi_temp_path $tmp/nginx; scgi_temp_path $tmp/nginx;
  server { listen 127.0.0.1:$P_NGX; root $tmp/nginx/www; }
}
NGX
nginx -c "$tmp/nginx/nginx.conf" -p "$tmp/nginx" & ngx_pid=$!
esperar "$P_NGX"

medir() {  # url [header] -> "rps p99"
  local saida
  if [ -n "${2:-}" ]; then saida=$(wrk -t2 -c64 -d"$DURACAO" --latency -H "$2" "$1")
  else saida=$(wrk -t2 -c64 -d"$DURACAO" --latency "$1"); fi
  local rps p99 erros
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$saida")
  p99=$(awk '$1=="99%" {print $2}' <<<"$saida")
  erros=$(grep -E 'Non-2xx|Socket errors' <<<"$saida" || true)
  [ -z "$erros" ] || echo "  aviso: $erros" >&2
  echo "$rps $p99"
}

read NGX_RPS NGX_P99 < <(medir "http://127.0.0.1:$P_NGX/t.json")
read TS_RPS TS_P99 < <(medir "$BASE/TesteSimples" "Pragma: dssession=$SESSAO")
read UA_RPS UA_P99 < <(medir "$BASE/UserIsAdmin/$KEY/1" "Pragma: dssession=$SESSAO")


printf 'RPC throughput, 64 connections, %s each (wrk -t2)\n' "$DURACAO"
printf '  nginx static file      %10.0f req/s   p99 %s\n' "$NGX_RPS" "$NGX_P99"
printf '  TesteSimples           %10.0f req/s   p99 %s   ratio to nginx %.2f\n' "$TS_RPS" "$TS_P99" "$(echo "$TS_RPS / $NGX_RPS" | bc -l)"
printf '  UserIsAdmin (with key) %10.0f req/s   p99 %s   ratio to nginx %.2f\n' "$UA_RPS" "$UA_P99" "$(echo "$UA_RPS / $NGX_RPS" | bc -l)"
printf 'Server resident memory\n'
printf '  idle                   %8.1f MB\n' "$(echo "$RSS_IDLE / 1024" | bc -l)"
printf '  with 10,000 idle sessions %8.1f MB\n' "$(echo "$RSS_10K / 1024" | bc -l)"
