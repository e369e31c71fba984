#!/usr/bin/python3
"""The served reference (/api/openapi.json of the real server in the contract test's world) through
tools kept by others, at the versions tests/contrato/npm/package-lock.json pins:
- @redocly/cli lint with its recommended rules: no error and no warning;
- @seriousme/openapi-schema-validator: the document is valid OpenAPI 3.1;
- openapi-typescript generates the types of every path from it, openapi-fetch is the client made
  from them, and tsc compiles npm/cliente.ts (three calls: Login, TesteSimples, OltsListar) in
  strict mode against them; the compiled client then calls the real server, and what it read is
  checked against the world."""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from mundo import Mundo  # noqa: E402
from contrato_test import http  # noqa: E402


# Tests reach nothing outside 127.0.0.0/8: redocly's usage report and its check for a newer
# version are off.
AMBIENTE = dict(os.environ, REDOCLY_TELEMETRY='off', REDOCLY_SUPPRESS_UPDATE_NOTICE='true', NO_UPDATE_NOTIFIER='1')


def rodar(comando, pasta, erros=subprocess.STDOUT):
    """Exit code and output (standard error too, unless `erros` says otherwise) of a tool."""
    r = subprocess.run(comando, cwd=pasta, stdout=subprocess.PIPE, stderr=erros, text=True, timeout=300, env=AMBIENTE)
    return r.returncode, r.stdout


def main():
    argumentos = argparse.ArgumentParser()
    argumentos.add_argument('--mundo', required=True)
    argumentos.add_argument('--dist', required=True)
    argumentos.add_argument('--npm', required=True, help='the folder npm ci installed the tools into')
    argumentos.add_argument('--node', default='node')
    a = argumentos.parse_args()
    a.npm = os.path.abspath(a.npm)
    ferramenta = lambda nome: os.path.join(a.npm, 'node_modules', '.bin', nome)  # noqa: E731
    falhas = []
    # inside the tools' folder, so the generated client resolves its packages there
    pasta = tempfile.mkdtemp(prefix='referencia-', dir=a.npm)
    mundo = Mundo(a.mundo, a.dist)
    try:
        porta = mundo.dados['porta']
        estado, texto = http(porta, 'GET', '/api/openapi.json', cabecalhos={'Host': '127.0.0.1:%d' % porta})
        if estado != 200:
            raise RuntimeError('/api/openapi.json: HTTP %d' % estado)
        documento = os.path.join(pasta, 'openapi.json')
        with open(documento, 'w') as f:
            f.write(texto)

        codigo, saida = rodar([ferramenta('redocly'), 'lint', '--extends=recommended', '--format=json', documento], pasta,
                              subprocess.DEVNULL)  # its standard error has only banners
        relatorio = json.loads(saida)
        totais = relatorio['totals']
        print('redocly %s lint (recommended): %d erros, %d avisos' % (relatorio['version'], totais['errors'], totais['warnings']))
        if codigo != 0 or totais['errors'] or totais['warnings']:
            falhas.append('redocly lint: ' + '; '.join('%s %s em %s' % (p['severity'], p['message'], p['location'][0]['pointer'])
                                                       for p in relatorio['problems']))

        codigo, saida = rodar([a.node, os.path.join(a.npm, 'validar.mjs'), documento], pasta)
        print(saida.strip().splitlines()[0] if saida.strip() else 'validador sem saída')
        if codigo != 0:
            falhas.append('openapi-schema-validator:\n' + saida[-6000:])

        os.makedirs(os.path.join(pasta, 'gerado'))
        for arquivo in ('cliente.ts', 'tsconfig.json'):
            shutil.copy(os.path.join(a.npm, arquivo), pasta)
        passos = [[ferramenta('openapi-typescript'), documento, '-o', os.path.join(pasta, 'gerado', 'api.d.ts')],
                  [ferramenta('tsc'), '-p', pasta]]
        for passo in passos:
            codigo, saida = rodar(passo, pasta)
            if codigo != 0:
                raise RuntimeError('%s: saída %d\n%s' % (os.path.basename(passo[0]), codigo, saida[-6000:]))
        op = mundo.dados['operador']
        codigo, saida = rodar([a.node, os.path.join(pasta, 'cliente.js'), 'http://127.0.0.1:%d' % porta, op['login'], op['senha']],
                              pasta)
        if codigo != 0:
            raise RuntimeError('cliente gerado: saída %d\n%s' % (codigo, saida[-3000:]))
        lido = json.loads(saida.strip().splitlines()[-1])
        print('cliente gerado leu:', json.dumps(lido, ensure_ascii=False)[:400])
        erro, chave, nome, ident, aceito = lido['login']
        if not (erro == '' and aceito is True and len(chave) >= 32 and nome == 'Operador 1' and ident == op['id']):
            falhas.append('Login pelo cliente gerado: %r' % (lido['login'],))
        if not re.fullmatch(r'[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{3}', lido['teste']):
            falhas.append('TesteSimples pelo cliente gerado: %r' % lido['teste'])
        # the operator sees the OLTs of his grants, by name
        vistas = sorted(o['nome'] for o in mundo.dados['olts'][:1])
        erro_olts, tabela, segunda, nomes = lido['olts']
        if erro_olts != '' or tabela != 'olts' or segunda != 'NOME' or not set(vistas) <= set(nomes):
            falhas.append('OltsListar pelo cliente gerado: %r (esperado %r entre os nomes)' % (lido['olts'], vistas))
    except Exception:
        falhas.append(traceback.format_exc())
    finally:
        mundo.encerrar()
        shutil.rmtree(pasta, ignore_errors=True)
    for f in falhas:
        print('FALHA', f)
    return 1 if falhas else 0


if __name__ == '__main__':
    sys.exit(main())
