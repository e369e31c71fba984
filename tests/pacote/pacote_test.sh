#!/usr/bin/env bash
# The Debian package: its control fields and file list, the package unpacked into a throwaway
# root with its own server answering, and the systemd units verified.
set -euo pipefail
BUILD="$1"; shift
esperados=("$@")   # programs that must be in bin/
falhas=0
falha() { echo "FALHA: $*"; falhas=$((falhas + 1)); }

cpack --config "$BUILD/CPackConfig.cmake" -B "$BUILD" >/dev/null
deb=$(ls "$BUILD"/orvalis_*_amd64.deb)

campo() { dpkg-deb -f "$deb" "$1"; }
[ "$(campo Package)" = orvalis ] || falha "Package"
[ "$(campo Architecture)" = amd64 ] || falha "Architecture"
depende=$(campo Depends)
# the MariaDB client and unixODBC come in through the SOCI backends that link them
for d in libfbclient2 firebird3.0-server-core libsoci-core libsoci-mysql libsoci-odbc libsnmp libssl3 adduser; do
  grep -q "$d" <<<"$depende" || falha "Depends sem $d: $depende"
done

lista=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in "${esperados[@]/#/./opt/orvalis/bin/}" ./opt/orvalis/lib/fb/firebird.conf \
         ./opt/orvalis/configs/parametros.ini ./opt/orvalis/bin/www/cliente.html \
         ./opt/orvalis/bin/www/console/index.html ./opt/orvalis/bin/www/console/lib/chart.min.js \
         ./lib/systemd/system/orvalis-servidor.service; do
  grep -qx "$f" <<<"$lista" || falha "arquivo ausente: $f"
done
grep -q '^\./opt/orvalis/db/dados.fdb$' <<<"$lista" && falha "o pacote não deve trazer um banco"

controle=$(mktemp -d); trap 'rm -rf "$controle"' EXIT
dpkg-deb -e "$deb" "$controle/DEBIAN"
grep -qx /opt/orvalis/configs/parametros.ini "$controle/DEBIAN/conffiles" || falha "parametros.ini não é conffile"
for s in postinst prerm postrm; do [ -x "$controle/DEBIAN/$s" ] || falha "script $s"; done
sh -n "$controle/DEBIAN/postinst" || falha "postinst inválido"

# Unpacked into a throwaway root, the installation runs from there.
raiz="$controle/raiz"
dpkg-deb -x "$deb" "$raiz"
inst="$raiz/opt/orvalis"
mkdir -p "$inst/db" "$inst/logs"
"$inst/bin/orvalis-db" init >/dev/null
porta=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
sed -i "s/^porta=.*/porta=$porta/; s/^endereco=.*/endereco=127.0.0.1/" "$inst/configs/parametros.ini"
"$inst/bin/servidor" >"$controle/servidor.out" 2>&1 &
pid=$!
resposta=""
for _ in $(seq 1 100); do
  resposta=$(curl -s "http://127.0.0.1:$porta/datasnap/rest/TMetodosFH/TesteSimples" || true)
  [ -n "$resposta" ] && break
  sleep 0.1
done
kill "$pid"; wait "$pid" || true
grep -q '"result"' <<<"$resposta" || { falha "servidor do pacote não respondeu: $resposta"; cat "$controle/servidor.out"; }

# systemd checks the units with the executables where the package puts them.
if command -v systemd-analyze >/dev/null; then
  for u in "$raiz"/lib/systemd/system/orvalis-*.service; do
    copia="$controle/$(basename "$u")"
    sed "s|/opt/orvalis|$inst|g; /^User=/d; /^Group=/d" "$u" >"$copia"
    saida=$(systemd-analyze verify "$copia" 2>&1) || falha "systemd-analyze verify $(basename "$u"): $saida"
  done
fi

if ((falhas)); then echo "$falhas falha(s)"; exit 1; fi
echo "pacote: tudo conferido"
