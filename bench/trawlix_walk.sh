#!/usr/bin/env bash
# Walks 20,000 variables from net-snmp's agent on 127.0.0.1 with trawlix and with net-snmp's
# own snmpbulkwalk -Cr16 (same max-repetitions), alternating, and prints both times and the ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/src/trawlix/trawlix ] || scripts/build >/dev/null
VEZES="${VEZES:-5}"
tmp="$(mktemp -d /tmp/orvalis-bench-snmp.XXXXXX)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"' EXIT

porta=$(python3 -c 'import socket;s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM);s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
X=1.3.6.1.4.1.5875.800.3
{
  echo "rocommunity public 127.0.0.1 -V tabela"
  echo "view tabela included .$X"
  for i in $(seq 1 10000); do
    echo "override .$X.1.1.$i octet_str \"ONU-$i\""
    echo "override .$X.1.2.$i integer $((i * 10))"
  done
} > "$tmp/snmpd.conf"
mkdir -p "$tmp/estado"
MIBS= SNMP_PERSISTENT_DIR="$tmp/estado" snmpd -f -Lf "$tmp/log" -C -c "$tmp/snmpd.conf" "udp:127.0.0.1:$porta" & pid=$!
for _ in $(seq 600); do grep -q "NET-SNMP version" "$tmp/log" 2>/dev/null && break; sleep 0.05; done

agora() { date +%s.%N; }
t_trawlix=0; t_bulk=0
for _ in $(seq "$VEZES"); do
  a=$(agora); n1=$(build/src/trawlix/trawlix -r:127.0.0.1 -p:"$porta" -v:2 -c:public -os:$X -csv | wc -l); b=$(agora)
  t_trawlix=$(echo "$t_trawlix + $b - $a" | bc -l)
  a=$(agora); n2=$(MIBS= snmpbulkwalk -Cr16 -v2c -c public -On -t 5 -r 0 127.0.0.1:"$porta" $X | wc -l); b=$(agora)
  t_bulk=$(echo "$t_bulk + $b - $a" | bc -l)
done
printf 'SNMP walk of %s variables (%s runs each, mean)\n' "$n1" "$VEZES"
printf '  trawlix            %8.3f s\n' "$(echo "$t_trawlix / $VEZES" | bc -l)"
printf '  snmpbulkwalk -Cr16 %8.3f s  (%s lines)\n' "$(echo "$t_bulk / $VEZES" | bc -l)" "$n2"
printf '  ratio trawlix/snmpbulkwalk %.2f\n' "$(echo "$t_trawlix / $t_bulk" | bc -l)"
