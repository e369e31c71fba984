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
         ./lib/systemd/system/orvalis-servidor.service ./usr/share/doc/orvalis/examples/nginx-orvalis.conf \
         ./usr/share/doc/orvalis/examples/grafana-orvalis.json; do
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

# The scramble key of a new installation: postinst's own function run on copies of the sample
# parameter file. Each case: the file it starts from, whether a database exists, and what must
# come out (a new key in [seguranca], or the file untouched).
funcao=$(sed -n '/^gerar_chave_cifra() {/,/^}/p' "$controle/DEBIAN/postinst")
[ -n "$funcao" ] || falha "postinst sem gerar_chave_cifra"
gerar() { sh -c "set -e; $funcao"'
gerar_chave_cifra "$1" "$2"' - "$1" "$2"; }
# the key the server would read: the first chave_cifra of [seguranca], comments skipped
chave_lida() {
  tr -d '\r' <"$1" | awk '/^[[:space:]]*\[/ { sec = (tolower($0) ~ /^[[:space:]]*\[seguranca\]/); next }
    sec && /^[[:space:]]*chave_cifra[[:space:]]*=/ { sub(/^[^=]*=[[:space:]]*/, ""); print; exit }'
}
casos="$controle/chaves"; mkdir -p "$casos"
amostra="$inst/configs/parametros.ini"
printf '[servidor]\r\nporta=211\r\n' >"$casos/criado-pelo-servidor.ini"
printf '[seguranca]\nsenha_manutencao=\n[banco]\nconexoes=4\n' >"$casos/secao-sem-chave.ini"
cp "$amostra" "$casos/amostra.ini"; cp "$amostra" "$casos/amostra2.ini"
for f in amostra criado-pelo-servidor secao-sem-chave; do
  chmod 0640 "$casos/$f.ini"
  gerar "$casos/$f.ini" "$casos/nao-existe.fdb" || falha "chave não gerada em $f"
  k=$(chave_lida "$casos/$f.ini")
  [[ "$k" =~ ^[A-Za-z0-9]{16}$ ]] || falha "$f: chave lida '$k' não tem 16 caracteres"
  [ "$(grep -c 'chave_cifra=' "$casos/$f.ini")" = 1 ] || falha "$f: mais de uma linha chave_cifra"
  [ "$(stat -c %a "$casos/$f.ini")" = 640 ] || falha "$f: modo do arquivo mudou"
  grep -q "$k" <<<"$(gerar "$casos/$f.ini" "$casos/nao-existe.fdb" 2>&1)" && falha "$f: a chave apareceu na saída"
  [ "$(chave_lida "$casos/$f.ini")" = "$k" ] || falha "$f: segunda execução trocou a chave"
done
grep -q '^senha_manutencao=' "$casos/secao-sem-chave.ini" || falha "secao-sem-chave: perdeu linhas"
gerar "$casos/amostra2.ini" "$casos/nao-existe.fdb"
[ "$(chave_lida "$casos/amostra.ini")" != "$(chave_lida "$casos/amostra2.ini")" ] || falha "duas instalações com a mesma chave"
# an installation with a database keeps its key, even the built-in one (no line at all)
cp "$amostra" "$casos/existente.ini"; touch "$casos/dados.fdb"
gerar "$casos/existente.ini" "$casos/dados.fdb"
cmp -s "$amostra" "$casos/existente.ini" || falha "instalação existente teve a chave trocada"
# and the server starts with the key written (a malformed file would stop it)
cp "$casos/amostra.ini" "$amostra"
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
    # the sandbox: the exposure systemd computes stays at 2.5 or below (its scale times ten)
    for linha in SystemCallFilter=@system-service ProtectProc=invisible UMask=0027; do
      grep -qx "$linha" "$u" || falha "$(basename "$u") sem $linha"
    done
    saida=$(systemd-analyze security --offline=true --threshold=25 "$copia" 2>&1) ||
      falha "exposição de $(basename "$u") acima de 2.5: $(tail -1 <<<"$saida")"
  done
fi

if ((falhas)); then echo "$falhas falha(s)"; exit 1; fi
echo "pacote: tudo conferido"
