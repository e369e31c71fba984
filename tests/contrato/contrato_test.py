#!/usr/bin/python3
"""The contract of every published method, over HTTP, against the real server of an installation
root and the simulated provider network around it (contrato_rede: the OLTs' command lines, the TL1
management system, a RouterOS router, the UNM2000 database on MariaDB, the embedded system
database).

The list of methods is the one the server publishes (/api/openapi.json, generated from the method
registry): a published method with no row in the tables below fails the test. Each row is one
successful call: its arguments (the key is added in front when the method takes one, else sent as
a bearer token), what the device or the database must have received, and the values the answer
must carry. Every answer is validated against that method's response schema in the served
document (JSON Schema 2020-12)."""
import argparse
import base64
import json
import os
import queue
import re
import socket
import struct
import subprocess
import sys
import threading
import time
import traceback
import urllib.error
import urllib.request

import jsonschema

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from mundo import Mundo  # noqa: E402

PREFIXO = '/datasnap/rest/TMetodosFH/'
ZERO = '1899-12-30T00:00:00.000'


def http(porta, metodo, caminho, corpo=None, cabecalhos=None):
    dados = None if corpo is None else json.dumps(corpo).encode()
    pedido = urllib.request.Request('http://127.0.0.1:%d%s' % (porta, caminho), data=dados, method=metodo,
                                    headers=dict(cabecalhos or {}, **({'Content-Type': 'application/json'} if dados else {})))
    try:
        with urllib.request.urlopen(pedido, timeout=60) as r:
            return r.status, r.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode()


class Ouvinte:
    """A callback listener over a WebSocket of the server's port: registers under a client id,
    answers every request-channel message at once and keeps the messages of each channel."""

    def __init__(self, porta, cliente, chave):
        self.s = socket.create_connection(('127.0.0.1', porta), timeout=60)
        pedido = ('GET /datasnap/callback?client=%s&channel=callback&key=%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n'
                  'Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n'
                  % (cliente, chave, porta, base64.b64encode(os.urandom(16)).decode()))
        self.s.sendall(pedido.encode())
        cabecalho = b''
        while b'\r\n\r\n' not in cabecalho:
            pedaco = self.s.recv(1)
            confere(pedaco, 'o servidor fechou o WebSocket')
            cabecalho += pedaco
        confere(cabecalho.startswith(b'HTTP/1.1 101'), 'WebSocket recusado: %r' % cabecalho[:100])
        self.mensagens = queue.Queue()
        threading.Thread(target=self._ler, daemon=True).start()

    def _exato(self, n):
        b = b''
        while len(b) < n:
            pedaco = self.s.recv(n - len(b))
            if not pedaco:
                raise EOFError
            b += pedaco
        return b

    def _enviar(self, opcode, dados):
        mascara = os.urandom(4)
        n = len(dados)
        cab = bytes([0x80 | opcode]) + (bytes([0x80 | n]) if n < 126 else bytes([0x80 | 126]) + struct.pack('>H', n)
                                         if n < 65536 else bytes([0x80 | 127]) + struct.pack('>Q', n))
        self.s.sendall(cab + mascara + bytes(b ^ mascara[i % 4] for i, b in enumerate(dados)))

    def _ler(self):
        try:
            while True:
                b0, b1 = self._exato(2)
                n = b1 & 0x7f
                if n == 126:
                    n = struct.unpack('>H', self._exato(2))[0]
                elif n == 127:
                    n = struct.unpack('>Q', self._exato(8))[0]
                dados = self._exato(n)
                opcode = b0 & 0x0f
                if opcode == 9:
                    self._enviar(10, dados)
                elif opcode == 8:
                    break
                elif opcode == 1:
                    m = json.loads(dados.decode())
                    if 'seq' in m:
                        self._enviar(1, json.dumps({'seq': m['seq'], 'resposta': True}).encode())
                    self.mensagens.put(m)
        except (OSError, EOFError):
            pass
        self.mensagens.put(None)

    def ate_fim(self, canal, segundos=120):
        """The messages of one channel, decoded ({objeto, resultado, valor}), up to its "fim"."""
        r = []
        fim = time.monotonic() + segundos
        while True:
            m = self.mensagens.get(timeout=max(0.1, fim - time.monotonic()))
            confere(m is not None, 'o WebSocket fechou antes do fim')
            if m.get('canal') != canal:
                continue
            x = m['mensagem']
            r.append((x['objeto'], x['resultado'], bytes.fromhex(x['valor']).decode('cp1252')))
            if x['objeto'] == 'fim':
                return r

    def fechar(self):
        try:
            self._enviar(8, b'')
            self.s.close()
        except OSError:
            pass


def linhas(ds, tabela=0):
    """The rows of a container's table as dictionaries by column name."""
    t = ds['datasets'][tabela]
    nomes = [c['name'] for c in t['columns']]
    return [dict(zip(nomes, r)) for r in t['rows']]


def registro(campos, nome='r'):
    """A container of one record, {"COLUNA": value, …} in order, as clients send it."""
    def tipo(v):
        return 'boolean' if isinstance(v, bool) else 'integer' if isinstance(v, int) else 'string'
    return {'datasets': [{'name': nome, 'columns': [{'name': k, 'type': tipo(v)} for k, v in campos.items()],
                          'rows': [list(campos.values())]}]}


class Caso:
    """One call of a method and what must follow from it.

    args: the inputs after the key (callables take the values kept so far); espera: {position in
    the result array: value, or a predicate}; viu: (device, …) what the device or database must
    have received (see Contrato.conferir_dispositivo); guardar: {name: position} values kept for
    later rows; chave: whose key ('admin', 'operador', 'api')."""

    def __init__(self, metodo, args=(), espera=None, viu=None, guardar=None, chave='admin', depois=None):
        self.metodo, self.args, self.espera, self.viu = metodo, list(args), espera or {}, viu
        self.guardar, self.chave, self.depois = guardar or {}, chave, depois


class De:
    """An expected value computed from the values kept so far."""

    def __init__(self, f):
        self.f = f


class Falha(AssertionError):
    pass


def confere(condicao, mensagem):
    if not condicao:
        raise Falha(mensagem)


class Contrato:
    def __init__(self, mundo):
        self.mundo = mundo
        self.porta = mundo.dados['porta']
        estado, texto = http(self.porta, 'GET', '/api/openapi.json', cabecalhos={'Host': '127.0.0.1:%d' % self.porta})
        confere(estado == 200, '/api/openapi.json: %d' % estado)
        self.doc = json.loads(texto)
        # the document names the server it was asked from, and only a plain host becomes one
        confere(self.doc['servers'] == [{'url': 'http://127.0.0.1:%d' % self.porta}], 'servers: %r' % self.doc.get('servers'))
        confere(self.doc['info']['license'].get('name'), 'info sem license')
        for hostil in ('evil.example/x?', 'a"b'):
            outro = json.loads(http(self.porta, 'GET', '/api/openapi.json', cabecalhos={'Host': hostil})[1])
            confere(outro['servers'] == [{'url': '/'}], 'Host %r deu servers %r' % (hostil, outro['servers']))
        self.valores = {}
        self.chaves = {}
        self.chamados = {}  # method -> number of successful calls checked
        self.mensagens = set()  # every Erro text a failing call was seen to answer

    def operacao(self, metodo):
        return self.doc['paths'][PREFIXO + metodo]['post']

    def esquema_resposta(self, metodo, status='200'):
        esquema = dict(self.operacao(metodo)['responses'][status]['content']['application/json']['schema'])
        # references point into the document's components
        esquema['components'] = self.doc['components']
        return esquema

    def chamar(self, metodo, args, chave='admin', bruto=False):
        op = self.operacao(metodo)
        entradas = op['requestBody']['content']['application/json']['schema']['prefixItems']
        cabecalhos = {}
        args = [a(self.valores) if callable(a) else a for a in args]
        k = self.chaves.get(chave, chave)
        if entradas and entradas[0]['title'] == 'Key':
            args = [k] + args
        elif 'security' not in op:
            cabecalhos['Authorization'] = 'Bearer ' + k
        estado, texto = http(self.porta, 'POST', PREFIXO + metodo, args, cabecalhos)
        corpo = json.loads(texto) if texto else None
        if bruto:
            return estado, corpo
        confere(estado == 200, '%s %s: HTTP %d %s' % (metodo, json.dumps(args)[:300], estado, texto[:300]))
        jsonschema.Draft202012Validator(self.esquema_resposta(metodo)).validate(corpo)
        return corpo['result']

    def novos(self, dispositivo):
        if dispositivo[0] == 'cli':
            return self.mundo.json('cli %d' % dispositivo[1])
        return self.mundo.json(dispositivo[0])

    def conferir_dispositivo(self, viu, antes):
        """viu = ('cli', i, [lines]) | ('tl1', [commands]) | ('ros', [sentences]): each expected text
        is among what the device received during the call, in that order; ('sql', query, rows)."""
        if viu[0] == 'sql':
            linhas_ = self.mundo.sql(viu[1])
            confere(linhas_ == viu[2], 'banco: %s deu %s, esperado %s' % (viu[1], linhas_, viu[2]))
            return
        esperados = viu[-1]
        recebidos = self.novos(viu)[antes:]
        if viu[0] == 'ros':  # the tag is the session's own count
            recebidos = [re.sub(r' \.tag=[0-9]+$', '', x) for x in recebidos]
        if os.environ.get('CONTRATO_VER') == viu[0]:  # to look at what a device saw
            print('   ', viu[0], json.dumps(recebidos, ensure_ascii=False))
        i = 0
        for r in recebidos:
            if i < len(esperados) and r == esperados[i]:
                i += 1
        confere(i == len(esperados), '%s não recebeu %r (recebeu %r)' % (viu[0], esperados[i:] if i < len(esperados) else [],
                                                                         recebidos))

    def executar(self, caso):
        antes = len(self.novos(caso.viu)) if caso.viu and caso.viu[0] != 'sql' else 0
        r = self.chamar(caso.metodo, caso.args, caso.chave)
        if os.environ.get('CONTRATO_COLUNAS') and r and isinstance(r[-1], dict):  # to declare the tables the answers carry
            with open(os.environ['CONTRATO_COLUNAS'], 'a') as f:
                t = r[-1]['datasets'][0]
                f.write(json.dumps({'metodo': caso.metodo, 'nome': t['name'], 'colunas': t['columns']}) + '\n')
        for pos, esperado in caso.espera.items():
            confere(-len(r) <= pos < len(r), '%s: resultado %r sem a posição %d' % (caso.metodo, r, pos))
            valor = r[pos]
            if isinstance(esperado, De):
                esperado = esperado.f(self.valores)
            if callable(esperado):
                confere(esperado(valor), '%s: posição %d = %r não satisfaz %s' % (caso.metodo, pos, valor, esperado.__doc__ or ''))
            else:
                confere(valor == esperado, '%s: posição %d = %r, esperado %r' % (caso.metodo, pos, valor, esperado))
        if caso.viu:
            self.conferir_dispositivo(caso.viu, antes)
        for nome, pos in caso.guardar.items():
            self.valores[nome] = r[pos]
        if caso.depois:
            caso.depois(self, r)
        self.chamados[caso.metodo] = self.chamados.get(caso.metodo, 0) + 1
        return r


def texto_com(*partes):
    def p(v):
        return isinstance(v, str) and all(x in v for x in partes)
    p.__doc__ = 'texto com %r' % (partes,)
    return p


def tabela_com(**colunas):
    """A container whose first table has a row with these values."""
    def p(v):
        return v is not None and any(all(l.get(k) == x for k, x in colunas.items()) for l in linhas(v))
    p.__doc__ = 'tabela com uma linha %r' % (colunas,)
    return p


def tabela_de(n):
    def p(v):
        return v is not None and len(linhas(v)) == n
    p.__doc__ = 'tabela de %d linhas' % n
    return p


def nao_vazio(v):
    """não vazio"""
    return bool(v)


API = '0123456789abcdef0123456789ABCDEF'


def casos_acesso(m):
    op = m['operador']
    return [
        Caso('TesteSimples', [], {}),
        Caso('Login', [op['login'], op['senha']], {0: '', 2: 'Operador 1', 3: op['id'], -1: True}),
        Caso('UserIsAdmin', [1], {0: '', -1: True}),
        Caso('GeraSenha', ['abc'], {-1: lambda v: isinstance(v, str) and len(v) > 3 and 'abc' not in v}),
        # the stored (scrambled) passwords, as the database keeps them
        Caso('GetSenhaTL1', [1], {-1: De(lambda v: v['cifradas'][0])}),
        Caso('GetSenhaUNM', [1], {-1: De(lambda v: v['cifradas'][1])}),
        # the TL1 password, as the management clients expect
        Caso('GetSenhaInformix', [1], {-1: De(lambda v: v['cifradas'][0])}),
        Caso('getUsuarioOltID', [1, m['olts'][0]['ne']], {-1: 1}, chave='operador'),
    ]


def casos_usuarios(m):
    u = lambda v: v['usuario']
    g = lambda v: v['concessao']
    return [
        Caso('UsuariosIncluir', ['Contrato', 'contrato', 'c0ntrato', False], {0: '', -1: True}, guardar={'usuario': 1}),
        Caso('UsuariosJaCadastrado', [0, 'contrato'], {-1: True}),
        Caso('UsuariosEditar', [u, 'Contrato Dois', 'contrato', '', False], {0: '', -1: True},
             viu=('sql', "select NOME, ADMINISTRADOR from usuarios where LOGIN = 'contrato'", [['Contrato Dois', 0]])),
        Caso('Usuarios', [], {0: '', -1: tabela_com(LOGIN='contrato', NOME='Contrato Dois')}),
        Caso('UsuariosoOltIncluir', [u, 4], {0: '', -1: True},
             depois=lambda c, r: c.valores.update(concessao=c.mundo.sql(
                 'select ID from usuarios_olts where ID_OLT = 4 and ID_USUARIO = %d' % c.valores['usuario'])[0][0])),
        Caso('UsuariosOltsListar', [], {0: '', -1: tabela_com(ID_OLT=4)}),
        Caso('UsuariosOltsConfigurarApiKey', [g, API], {-1: True},
             viu=('sql', "select count(*) from usuarios_olts where API_KEY = '%s'" % API, [[1]])),
        Caso('getUsuarioOltIdByAPI', [API], {-1: De(g)}),
        Caso('UsuariosMikrotikIncluir', [u, 1], {0: '', -1: True}),
        Caso('UsuariosMikrotiksListar', [], {0: '', -1: tabela_com(ID_MIKROTIK=1)}),
        Caso('UsuariosMikrotikExcluir', [u, 1], {0: '', -1: True},
             viu=('sql', 'select count(*) from usuarios_mikrotiks where ID_MIKROTIK = 1', [[1]])),
        Caso('PermissoesAddEdit', [u, 4, lambda v: {'datasets': [{
            'name': 'permissoes', 'columns': [{'name': 'ID_USUARIO', 'type': 'integer'}, {'name': 'ID_OLT', 'type': 'integer'},
                                              {'name': 'MENU', 'type': 'string'}, {'name': 'PERMISSAO', 'type': 'string'}],
            'rows': [[v['usuario'], 4, '12', '%03d%03d%03d1' % (v['usuario'], 12, 4)]]}]}, ''], {-1: True}),
        Caso('PermissoesListar', [u, 4], {-1: tabela_com(MENU='12')}),
        Caso('Login', ['contrato', 'c0ntrato'], {0: '', -1: True}, depois=lambda c, r: c.chaves.update(contrato=r[1])),
        Caso('PermissoesVerifica', [g, '12'], {-1: True}, chave='contrato'),
        Caso('UsuarioOltsAutorizadas', [1, u], {-1: tabela_de(1)}),
        Caso('UsuarioAnm2kAutorizados', [u], {-1: tabela_de(1)}),
        Caso('getApiDados', [API, 'FHTT00040001'], {-1: True}, chave=API),
    ]


def casos_inventario(m):
    servidor = {'NOME': 'NMS-C', 'HOST': '127.0.0.21', 'TL1_PORTA': 3337, 'TL1_LOGIN': 'tl1', 'TL1_SENHA': 'segredo',
                'INFORMIX_SERVER': '', 'INFORMIX_LOGIN': '', 'INFORMIX_SENHA': '', 'TL1_TIMEOUT': 10, 'TIPO_SERVIDOR': 'ANM',
                'UNM_HOST': '', 'UNM_PORTA': 3306, 'UNM_LOGIN': '', 'UNM_SENHA': ''}
    return [
        Caso('Anm2kListar', [], {0: '', -1: tabela_com(NOME='UNM-Central', TL1_SENHA='')}),
        Caso('Anm2kIncluir', [registro(servidor)], {0: '', -1: True}, guardar={'servidor': 1}),
        Caso('Anm2kEditar', [lambda v: registro(dict(servidor, ID=v['servidor'], NOME='NMS-D'))], {0: '', -1: True},
             viu=('sql', "select count(*) from servidores_anm2k where NOME = 'NMS-D'", [[1]])),
        Caso('Anm2kExcluir', [lambda v: v['servidor']], {0: '', -1: True},
             viu=('sql', "select count(*) from servidores_anm2k where NOME = 'NMS-D'", [[0]])),
        Caso('OltsListar', [], {0: '', -1: tabela_com(NOME='OLT-01', TELNET_SENHA='')}),
        Caso('OltsIncluir', [registro({'NOME': 'OLT-C', 'ID_SERVIDOR': 1, 'TELNET_PORTA': 23})], {0: '', -1: True}, guardar={'olt': 1}),
        Caso('OltsEditar', [lambda v: registro({'ID': v['olt'], 'NOME': 'OLT-D'})], {0: '', -1: True},
             viu=('sql', "select count(*) from olts where NOME = 'OLT-D'", [[1]])),
        Caso('OltsExcluir', [lambda v: v['olt']], {0: '', -1: True},
             viu=('sql', "select count(*) from olts where NOME = 'OLT-D'", [[0]])),
        Caso('OltsConfigsPadroesSalvar', [registro({'ID': '0', 'ID_OLT': 1, 'VLAN_ID': 100, 'WEB_LOGIN': 'web', 'WEB_SENHA': 'w3b',
                                                    'MODO_OPERACAO': 'Bridge', 'TIPO_CONEXAO': 'DHCP', 'REBOOT': 1, 'DHCP': 0,
                                                    'DHCP_IP': '127.168.1.1', 'DHCP_MASCARA': '255.255.255.0'})],
             {0: '', 1: lambda v: v > 0, -1: True}),
        Caso('OltsConfigsPadroes', [1], {0: '', -1: tabela_com(VLAN_ID=100)}),
        Caso('OltsConfigsOnusAddEdit', [registro({'ID': 0, 'ID_OLT': 1, 'MODELO': 'HG260', 'LAN1': 1, 'WIFI1': 1})],
             {0: '', -1: True}, guardar={'cfg_onu': 1}),
        Caso('OltsConfigsOnusListar', [1], {0: '', -1: tabela_com(MODELO='HG260')}),
        Caso('OltsConfigsVlansAddEdit', [registro({'ID': 0, 'ID_OLT': 1, 'SLOT': 1, 'PORTA': 2, 'VLAN_ID': 333})],
             {0: '', -1: True}, guardar={'cfg_vlan': 1}),
        Caso('OltsConfigsVlansListar', [1], {0: '', -1: tabela_com(VLAN_ID=333, SLOT=1, PORTA=2)}),
        Caso('PegaConfigsEspecificasOLT', [1], {-1: True}),
        Caso('PegaConfigsEspecificasONU', [1, 'HG260'], {-1: True}),
        Caso('PegaConfigsEspecificasDhcpOLT', [1], {-1: True}),
        Caso('PegaVlanPadrao', [1, 1, 2], {-1: 333}),
        Caso('OltsConfigsOnusDel', [lambda v: v['cfg_onu']], {0: '', -1: True},
             viu=('sql', "select count(*) from olts_configs_onus where MODELO = 'HG260'", [[0]])),
        Caso('OltsConfigsVlansDel', [lambda v: v['cfg_vlan']], {0: '', -1: True},
             viu=('sql', 'select count(*) from olts_configs_vlans where VLAN_ID = 333', [[0]])),
        Caso('MikrotikListar', [], {0: '', -1: tabela_com(NOME='RB-01', SENHA='')}),
        Caso('MikrotikIncluir', ['RB-C', '127.0.1.99', 'api', 'pw', 8728], {0: '', -1: True}, guardar={'mk': 1}),
        Caso('MikrotikEditar', [lambda v: v['mk'], 'RB-D', '127.0.1.98', 'api', '', 8729], {0: '', -1: True},
             viu=('sql', "select HOST, PORTA_API from mikrotiks where NOME = 'RB-D'", [['127.0.1.98', 8729]])),
        Caso('MikrotikExcluir', [lambda v: v['mk']], {0: '', -1: True},
             viu=('sql', "select count(*) from mikrotiks where NOME = 'RB-D'", [[0]])),
        Caso('ColetaOnusListar', [], {0: '', -1: tabela_com(SERIAL='FHTT00010001', ONLINE=1)}),
    ]


def casos_gestao(m):
    """The management database (UNM2000 on MariaDB) and the alarms."""
    return [
        Caso('Anm2kListarOlts', [1], {0: '', -1: tabela_com(systemid=100, systemname='OLT-01', Modelo='AN5516-06')}),
        Caso('ListarONUs2', [1, str(m['olts'][0]['ne']), 0, 0], {0: '', -1: tabela_de(m['unm']['onus_olt1'])}),
        Caso('getNumeroONU', [1, 'UNMT00000000'], {0: '', -1: 1}),
        Caso('Unm2000Teste', ['127.0.0.1', lambda v: v['porta_unm'], 'orvalis', 'teste123'], {0: '', -1: True}),
        Caso('Unm2000TesteByID', [1], {0: '', -1: True}),
        Caso('InformixTeste', ['127.0.0.1', 'informix', 'x', 'ifx'], {-1: False}),
        Caso('InformixTesteByID', [1], {-1: False}),
        Caso('OltsDetalhes', [1], {0: 100, 1: '127.0.0.10', 2: 'OLT-01', -1: True}),
        Caso('TotalOnus', [1], {-1: ''}),
        Caso('LogServidor', [1], {-1: ''}),
        Caso('ListarAlarmes', [1, 0], {0: '', -1: tabela_com(alarmtype=2400, olt='OLT-01', idolt=100)}),
        Caso('AlarmesONUs', [1, 0, 'UNMT00000000'], {0: '', -1: tabela_com(Codigo=2400, TipoPT='Sem sinal', TipoEN='LOS')}),
        Caso('AlarmesTipos', ['UNM', 2400], {0: '', -1: tabela_de(1)}),
        Caso('AlarmesTiposListaPesquisa', [], {0: '', -1: tabela_de(1)}),
        Caso('AlarmesEditarRegistro', [registro({'CODIGO_ALARME': 2400, 'TIPO_SERVIDOR': 'UNM', 'TIPO_ORIGINAL': 'LOS',
                                                 'TIPO_TRADUZIDO': 'Perda de sinal', 'USAR_TIPO_ORIGINAL': 0})],
             {0: '', -1: True},
             viu=('sql', "select TIPO_TRADUZIDO from alarmes where CODIGO_ALARME = 2400", [['Perda de sinal']])),
    ]


def casos_tl1(m):
    onu = 'OLTID=127.0.0.10,PONID=NA-NA-2-3,ONUIDTYPE=MAC,ONUID=FHTT00010006'
    login = 'LOGIN:::CTAG::UN=%s,PWD=%s;' % (m['tl1']['usuario'], m['tl1']['senha'])

    def tl1(comando):
        return ('tl1', [login, 'SHAKEHAND:::CTAG::;', comando])
    a = [1, 2, 3, 'FHTT00010006']  # grant of OLT-01, slot, PON, serial
    return [
        Caso('TL1AutorizaOnu', [1, 2, 3, 'HG6143D', 'FHTT00010006', 'Cliente Contrato'], {0: '', -1: True},
             viu=tl1('ADD-ONU::OLTID=127.0.0.10,PONID=NA-NA-2-3:CTAG::ONUTYPE=HG6143D,NAME=Cliente Contrato,AUTHTYPE=MAC,'
                     'ONUID=FHTT00010006;')),
        Caso('TL1DesautorizaOnu', a, {0: '', -1: True}, viu=tl1('DEL-ONU::OLTID=127.0.0.10,PONID=NA-NA-2-3:CTAG::AUTHTYPE=MAC,'
                                                                  'ONUID=FHTT00010006;')),
        Caso('TL1RebootONU', a, {0: '', -1: True}, viu=tl1('RESET-ONU::' + onu + ':CTAG::;')),
        Caso('TL1ResetaFabricaONU', a, {0: '', -1: True}, viu=tl1('RESTORE-DEFAULTCFG::' + onu + ':CTAG::;')),
        Caso('TL1ConfigurarDHCP', a + ['127.168.1.1', '255.255.255.0', '8.8.8.8', '1.1.1.1', '127.168.1.10', '127.168.1.99', True],
             {0: '', -1: True},
             viu=tl1('CFG-USERDHCPSERVER::' + onu + ':CTAG::LANIP=127.168.1.1,ENABLE=true,DHCPPOOLSTART=127.168.1.10,'
                     'DHCPPOOLEND=127.168.1.99,DHCPPRIDNS=8.8.8.8,DHCPSECDNS=1.1.1.1,DHCPGATEWAY=127.168.1.1,DHCPMASK=255.255.255.0;')),
        Caso('TL1ConfigurarUsuarioWeb', a + ['suporte', 'w3b'], {0: '', -1: True},
             viu=tl1('CFG-WEBADMINISTRATOR::' + onu + ':CTAG::WEBUSERNAME=suporte,WEBPASSWORD=w3b;')),
        Caso('TL1ConfigurarWIFI', a + [True, False, 1, 6, 100, 'Casa', 's3nh4', '80211bgn', 'WPA2PSK', 'AES'], {0: '', -1: True},
             viu=tl1('CFG-WIFISERVICE::' + onu + ':CTAG::WILESS-AREA=1,WILESS-CHANNEL=6,WILESS-STANDARD=80211bgn,T-POWER=100,SSID=1,'
                     'SSID-ENABLE=1,SSID-NAME=Casa,SSID-VISIBALE=0,AUTH-MODE=WPA2PSK,ENCRYP-TYPE=AES,PRESHARED-KEY=s3nh4;')),
        Caso('TL1OnuDeletarVlan', a + [3], {0: '', -1: True}, viu=tl1('DEL-LANPORTVLAN::' + onu + ',ONUPORT=NA-NA-NA-3:CTAG::;')),
        Caso('TL1OnuLigada', a, {0: '', -1: True}, viu=tl1('LST-ONUSTATE::' + onu + ':CTAG::;')),
        Caso('TL1NaoAutorizados', [1], {0: '', -1: tabela_com(MAC='FHTT99990001')}, viu=tl1('LST-UNREGONU::OLTID=127.0.0.10:CTAG::;')),
        Caso('TL1ListaLan', a, {0: '', -1: tabela_com(LANIP='127.168.7.1')}, viu=tl1('LST-USERDHCPSERVER::' + onu + ':CTAG::;')),
        Caso('TL1ListaUsuariosWeb', a, {0: '', -1: tabela_com(WEBUSERNAME='suporte7')},
             viu=tl1('LST-WEBADMINISTRATOR::' + onu + ':CTAG::;')),
        Caso('TL1OnuWifiListar', a, {0: '', -1: tabela_com(SSID='casa-7')}, viu=tl1('LST-WIFISERVICE::' + onu + ':CTAG::;')),
        Caso('TL1WanListar', a, {0: '', -1: tabela_com(VLANID='707')}, viu=tl1('LST-ONUWANSERVICECFG::' + onu + ':CTAG::;')),
        Caso('TL1OnuSinal', a, {0: '', -1: nao_vazio}, viu=tl1('LST-OMDDM::' + onu + ':CTAG::;')),
        Caso('TL1TesteByID', [1], {0: '', -1: True}, viu=('tl1', [login])),
        Caso('TL1Teste', ['127.0.0.2', m['tl1']['usuario'], m['tl1']['senha'], lambda v: v['porta_tl1']], {0: '', -1: True},
             viu=('tl1', [login])),
    ]


def casos_mikrotik(m):
    rb = m['roteador']
    return [
        Caso('MikrotikConectadosListar', [1, True, False], {0: '', -1: tabela_de(5)}, viu=('ros', ['/ppp/active/print'])),
        Caso('MikrotikDesconectaCliente', [1, True, 'RB-01-cliente-2'], {0: '', -1: True}, 
             viu=('ros', ['/ppp/active/print =.proplist=.id,name ?name=RB-01-cliente-2', '/ppp/active/remove =.id=*101'])),
        Caso('MikrotikTeste', [1], {0: '', -1: True}),
        Caso('CallBackMKPing', [1, '127.0.0.1', 1, 56, 1000, 64, 0, 'cb-contrato', 's1'], {0: '', -1: True}),
        Caso('CallBackMKTraceroute', [1, '127.0.0.1', 1, False, 'cb-contrato', 's2'], {0: '', -1: True}),
        Caso('CallBackTrafegoPPPoE', [1, 'RB-01-cliente-1', 'cb-contrato', 's3'], {0: '', -1: True}),
        Caso('CallBackStatusONU', [1, 2, 3, 6, 'FHTT00010006', 'cb-contrato', 's4'], {0: '', -1: True}),
        Caso('CallBackStatusDadosONU', [1, 2, 3, 6, 'FHTT00010006', 'HG6143D', 'cb-contrato', 's5'], {0: '', -1: True}),
    ]


# The command lines each CLI method must type, by method: filled below from what the OLT saw.
CLI_ONU = [2, 3, 6]  # slot, PON and ONU number: all different, so a swapped argument types another ONU
ONU_LINK = 'slot 2 link 3 onu 6'  # that ONU as the "link" family of commands addresses it


def casos_cli(m):
    o = m['olts'][0]
    onu = [1] + CLI_ONU  # grant of OLT-01 (VR3.2)

    def cli(*linhas_):
        return ('cli', 0, list(linhas_))
    s = ONU_LINK
    return [
        Caso('CliAcessoRemotoListar', onu, {0: '', -1: tabela_com(web_service_port=80, config_enable_switch=True)},
             viu=cli('cd gpononu', 'show onu_local_manage_config slot 2 pon 3 onu 6')),
        Caso('CliLanListar', onu, {0: '', -1: tabela_com(port=1, port_connect='Linked')}, viu=cli('cd gpononu', 'show feport_status ' + s)),
        Caso('CliOnuPortasLanListar', onu, {0: '', -1: tabela_com(port=2, port_connect='Not Linked')},
             viu=cli('cd gpononu', 'show feport_status ' + s)),
        Caso('CliOnuPortasLanIPListar', onu, {0: '', -1: tabela_com(ip='127.168.1.1', inicial='127.168.1.100')},
             viu=cli('cd gpononu', 'show user_dhcp_serv_para_cfg ' + s)),
        Caso('CliOnuUsuariosListar', onu, {0: '', -1: tabela_com(login='joão', grupo='user')}, viu=cli('cd gpononu', 'show web_cfg_mng ' + s)),
        Caso('CliOnuWifiListar', onu, {0: '', -1: tabela_com(ssid='Café da Maria', ssid_index=1)},
             viu=cli('cd gpononu', 'show wifi_serv ' + s)),
        Caso('CliVlanProfiles', [1], {0: '', -1: tabela_com(name='voz São José', VlanBegin=300, VlanEnd=349)},
             viu=cli('cd vlan', 'show service vlan')),
        Caso('CliVoipListarServidores', [1], {0: '', -1: tabela_com(servicename='voz', sipregaddr='127.1.1.1')},
             viu=cli('cd ngn', 'show ngn_uplink_interface ')),
        Caso('CliVoipListarUsuariosDHCP', [1], {0: '', -1: tabela_de(0)}, viu=cli('cd ngn', 'show ngn_settings dhcp')),
        Caso('CliVoipListarUsuariosPPPoE', [1], {0: '', -1: tabela_de(0)}, viu=cli('cd ngn', 'show ngn_settings pppoe')),
        Caso('CliOnuDistancia', onu, {0: '', -1: o['onus'][5]['rtt']}, viu=cli('cd gpononu', 'show rtt_value ' + s)),
        Caso('CliOnuLastOnOff', onu, {0: '2026-12-10T08:15:30.000', 1: '2026-12-09T23:59:01.000', 2: '', -1: True},
             viu=cli('cd gpononu', 'show onu_last_on_and_off_time ' + s)),
        Caso('CliOnuNivelSinal', onu, {1: o['onus'][5]['sinal'] + ' dbm', 2: '41.2 °C', 3: '', -1: True},
             viu=cli('cd gpononu', 'show optic_module ' + s)),
        # local telnet off, remote telnet on, local web on, remote web off: a swapped pair shows
        Caso('CliAcessoRemotoConfigurar', onu + [True, False, True, True, False, 8080], {0: '', -1: True},
             viu=cli('cd gpononu', 'set onu_local_manage_config ' + s + ' config_enable_switch enable console_switch enable '
                     'telnet_switch disable web_switch enable web_port 8080 web_ani_switch disable tel_ani_switch enable')),
        Caso('CliOnuVlanAdd', onu + [2, 100, 3, 0, 'tag', False, ''], {0: '', -1: True},
             viu=cli('cd epononu', 'cd qinq', 'set epon slot 2 pon 3 onu 6 port 2 service number 1',
                     'set epon slot 2 pon 3 onu 6 port 2 service 1 vlan_mode tag 3 33024 100', 'apply onu 2 3 6 vlan')),
        Caso('CliVlanListar', onu, {0: '', -1: tabela_com(PORT=2, VLAN_ID=100, VLAN_COS=3)},
             viu=cli('cd epononu', 'cd qinq', 'show onufe_service ' + s)),
        Caso('CliOnuWanConfigura', onu + [registro({
            'MODO': 'router', 'TIPO': 'dhcp', 'VLAN': 707, 'PORTAS': 'LAN1-LAN2', 'NAT': True, 'PPPoE_Usuario': '', 'PPPoE_Senha': '',
            'IP': '', 'Gateway': '', 'Mascara': '', 'dns1': '', 'dns2': '', 'qinq': False, 'svlan': 0}, 'DadosWan')], {0: '', -1: True},
             viu=cli('cd epononu', 'cd qinq', 'show onu_service ' + s,
                     'set wancfg sl 2 3 6 ind 1 mode internet type route 707 0 nat enable qos disable dsp dhcp',
                     'set wanbind slot 2 3 6 index 1 entries 2 fe1 fe2', 'apply wancfg slot 2 3 6', 'apply wanbind slot 2 3 6')),
        Caso('CliWanListar', onu, {0: '', -1: tabela_com(vlan=707, nat=True, ports='fe1 fe2')},
             viu=cli('cd epononu', 'cd qinq', 'show onu_service ' + s)),
        Caso('CliOnuVoipConfigurar', onu + [1, 100, 5060, 0, 0, 'voz', '127.0.0.2', '255.255.255.0', '127.0.0.1', 'Linha1', '1001',
                                             'sipsenha', 'g711a', 't38', 'rfc2833', 't38', False, True, False, 0, 'static', False,
                                             '', '', '', ''], {0: '', -1: True},
             viu=cli('cd ngn', 'show ngn_settings user',
                     'set ngn_uplink_user servicename voz phone 1 public_ip 127.0.0.2 public_subnet 255.255.255.0 public_gate 127.0.0.1 '
                     'protocol_port 5060 username Linha1 sip_user_name 1001 sip_user_password sipsenha',
                     'set ngn_port_activation slot 2 pon 3 onu 6 port 1 active',
                     'set ngn_voice_service slot 2 pon 3 onu 6 pots 1 phonenum 1 vid 100 code_mode g711a fax_mode t38 slience disable '
                     'echo_cancel enable input_gain 0 voice_value 0 dtmf rfc2833 fax_control t38')),
        Caso('CliVoipListarUsuariosCadastrados', [1], {0: '', -1: tabela_com(the_sip_user_name='1001', publicip='127.0.0.2')},
             viu=cli('cd ngn', 'show ngn_settings user')),
        Caso('CliOnuVoipListarPortas', onu, {0: '', -1: tabela_com(port='1', phonenum='1', vlan_id='100', code_mode='g711a')},
             viu=cli('cd ngn', 'show ngn_voice_service slot 2 pon 3 onu 6 pots_config')),
        Caso('CliOnuVoipSimularChamadaEntrada', onu + [1, 30, True], {0: '', 1: texto_com('Callin simulation started, timeout 30s'), -1: True},
             viu=cli('cd ngn', 'set ngn_callin_sim slot 2 pon 3 onu 6 port 1 timeout 30 start')),
        Caso('CliOnuVoipSimularChamadaSaida', onu + [1, 45, '5511999990000', True],
             {0: '', 1: texto_com('Callout simulation started, timeout 45s', 'dialing 5511999990000'), -1: True},
             viu=cli('cd ngn', 'set ngn_callout_sim slot 2 pon 3 onu 6 port 1 tel 5511999990000 timeout 45 start')),
        Caso('CliTeste', ['127.0.0.10', o['usuario'], o['senha'], o['enable'], o['porta_telnet']], {0: '', -1: True}),
        Caso('CliTesteByID', [1], {0: '', -1: True}),
        Caso('CliVersao', [1], {0: '', -1: 'RP0700'}),
        Caso('DadosOnuBySerial', [o['onus'][5]['serial'], 1], {0: 2, 1: 3, 2: 6, 3: o['onus'][5]['modelo'], -1: True}),
    ]


def casos_auditoria(m):
    return [Caso('AuditoriaListar', [ZERO, ZERO, 0, 'UsuariosIncluir', 1], {0: '', -1: tabela_de(1)})]


def casos_limpeza(m):
    """What the rows above created goes, through the methods that remove it."""
    return [
        Caso('UsuariosOltExcluir', [lambda v: v['concessao']], {0: '', -1: True}),
        Caso('UsuariosExcluir', [lambda v: v['usuario']], {0: '', -1: True},
             viu=('sql', "select count(*) from usuarios where LOGIN = 'contrato'", [[0]])),
    ]


# The error side: calls that fail the way their method promises, with the exact fixed text in
# Erro and the failure value as the result. Calls on a grant, server or router that does not
# exist are made from the rows above (their first argument replaced); the others are listed.
SEM_CONCESSAO = [('Cli', 'OLT não localizadao!'), ('DadosOnuBySerial', 'OLT não localizadao!'),
                 ('TL1', 'Servidor não localizado!'), ('Mikrotik', 'Mikrotik não localizado!')]
FALHA_PROPRIA = {'CliVersao': 'RP0000', 'CliOnuDistancia': 0}


def casos_erro(m):
    """(method, arguments, fixed message, result) of the calls that are not made from the rows."""
    return [
        ('CliTesteByID', [999], 'Registro não localizado!', False),
        ('TL1TesteByID', [999], 'Registro não localizado!', False),
        ('Anm2kListarOlts', [999], 'Registro não localizado!', None),
        ('Unm2000TesteByID', [999], 'Registro não localizado!', False),
        ('InformixTesteByID', [999], 'Registro não localizado!', False),
        ('getNumeroONU', [999, 'UNMT00000000'], 'Registro não localizado!', 0),
        ('ListarONUs2', [1, '1;drop', 0, 0], 'IDsOLTs inválido: informe números separados por vírgula', None),
        ('AlarmesONUs', [1, 1, 'UNMT00000000'],
         'Alarmes históricos não disponíveis para UNM2000 ainda, talvez na próxima versão do sistema! :(', None),
        ('CallBackStatusONU', [1, 2, 3, 6, 'FHTT00010006', '', 's'], 'CallBackID não informado', False),
        ('CallBackMKPing', [1, '127.0.0.1', 1, 56, 1000, 64, 0, '', 's'], 'CallBackID não informado', False),
    ]


def falha_esperada(c, metodo):
    """The failure value of a method: its own where it has one, else by the result's published type."""
    if metodo in FALHA_PROPRIA:
        return FALHA_PROPRIA[metodo]
    saidas = c.esquema_resposta(metodo)['properties']['result']['prefixItems']
    return None if saidas[-1].get('oneOf') else {'boolean': False, 'integer': 0, 'string': ''}[saidas[-1]['type']]


LINHA_LOG = re.compile(r'^[0-9]{2}/[0-9]{2}/[0-9]{4} às [0-9]{2}:[0-9]{2}:[0-9]{2} -> (.*)$')


def conferir_erro(c, metodo, args, mensagem, retorno, chave='admin', log=None):
    """One call that fails: HTTP 200, the answer valid for the method's schema, Erro exactly
    `mensagem`, the failure value, and the server log: exactly the line `log` (after the time
    stamp; a regular expression), or with log=None no error line at all (a device's or a check's
    failure is no error of the server)."""
    arquivo = os.path.join(c.mundo.dados['raiz'], 'logs', 'servidor.log')
    antes = os.path.getsize(arquivo) if os.path.exists(arquivo) else 0
    r = c.chamar(metodo, args, chave)
    titulos = [x.get('title') for x in c.esquema_resposta(metodo)['properties']['result']['prefixItems']]
    confere(r[titulos.index('Erro')] == mensagem, 'Erro = %r, esperado %r' % (r[titulos.index('Erro')], mensagem))
    confere(r[-1] == retorno, 'resultado %r, esperado %r' % (r[-1], retorno))
    with open(arquivo, 'rb') as f:
        f.seek(antes)
        novas = [LINHA_LOG.match(x) for x in f.read().decode('utf-8', 'replace').splitlines()]
    erros = [x.group(1) for x in novas if x and x.group(1).startswith('Erro [')]
    if log is None:
        confere(not erros, 'linhas de erro no log: %r' % erros)
    else:
        confere(any(re.fullmatch(log, x) for x in erros), 'o log não tem %r (tem %r)' % (log, erros))
    c.mensagens.add(mensagem)


def conferir_erros(c, casos):
    """Every error call of the rows above and of casos_erro: unknown grant, server or router, a
    missing record, a refused argument."""
    falhas, cobertos = [], set()
    lista = []
    for caso in casos:
        for prefixo, mensagem in SEM_CONCESSAO:
            if caso.metodo.startswith(prefixo) and caso.args and caso.args[0] == 1 and caso.metodo not in (
                    'CliTesteByID', 'TL1TesteByID', 'MikrotikTeste'):
                lista.append((caso.metodo, [999] + caso.args[1:], mensagem, FALHA_PROPRIA.get(caso.metodo)))
    lista += casos_erro(c.mundo.dados)
    for metodo, args, mensagem, retorno in lista:
        if retorno is None:
            retorno = falha_esperada(c, metodo)
        try:
            conferir_erro(c, metodo, args, mensagem, retorno)
            cobertos.add((metodo, mensagem))
        except (Falha, jsonschema.ValidationError) as e:
            falhas.append('erro de %s %s: %s' % (metodo, json.dumps(args, ensure_ascii=False), str(e)[:600]))
    return falhas, cobertos


# The failures the devices and the management database cause, by group of methods. Each fault is
# set in the world, every listed method is called under it (with the arguments of its successful
# row above, or the ones given), and the fault is undone. A method is listed by name (the
# arguments of its row) or as (name, arguments). Erro and the result are checked, and the log
# (log: the text of the method's own line after "Erro [method]: ", or None for no error line):
# a device refusing or silent is the driver's own answer, which the server does not log; a
# management database that fails while a method works on it is a raised error: the method's fixed
# message for the caller (the database's own text for administrators) and one line
# "Erro [method]: " + the database's text in the log.
class Defeito:
    def __init__(self, nome, liga, desliga, metodos, erro, chave='admin', log=None):
        self.nome, self.liga, self.desliga, self.metodos = nome, liga, desliga, metodos
        self.erro, self.chave, self.log = erro, chave, log


# The method-level texts of a raised error on the management database, as the methods set them.
ERRO_GESTAO = {
    'Anm2kListarOlts': 'Erro ao listar OLTs do Servidor',
    'ListarONUs2': 'Erro ao listar ONUs',
    'getNumeroONU': 'Erro ao pegar o número da ONU',
    'ListarAlarmes': 'Erro ao listar alarmes do servidor',
    'AlarmesONUs': 'Erro ao listar Alarmes das Onus',
}
GESTAO_PARADA = "Lost connection to server at 'handshake: reading initial communication packet', system error: 110"
GESTAO_SEM_PORTA = "Can't connect to server on '127.0.0.1' (115)"  # the client's connect under a time limit
ROTEADOR_RECUSA = 'invalid user name or password (6)'
GESTAO_RECUSA = "Access denied for user 'intruso'@'localhost' (using password: YES)"
# The groups whose every published method must have a row below.
GRUPOS_DISPOSITIVO = {
    'linha de comando': lambda nome: nome.startswith('Cli') or nome == 'DadosOnuBySerial',
    'TL1': lambda nome: nome.startswith('TL1'),
    'roteador': lambda nome: nome in ('MikrotikConectadosListar', 'MikrotikDesconectaCliente', 'MikrotikTeste'),
    'banco de gestão': lambda nome: nome in ERRO_GESTAO or nome in ('Unm2000Teste', 'Unm2000TesteByID'),
}


ATIVA_VOZ = 'set ngn_port_activation slot 2 pon 3 onu 6 port 1 active'


def falha_na_olt(linha):
    """OLT 0 answers that command line with its failure, then its own output again."""
    return ['cliresp 0 %s\tCommand executes failed.\\r\\n' % linha], ['cliresp 0 ' + linha]


def falhou_na_olt(linha, diretorio):
    """The driver's text for that failure: the OLT's whole answer (the echo, the failure, the prompt)."""
    return 'Comando falhou!\r%s\r\nCommand executes failed.\r\nOLT-01\\%s# \r\n' % (linha, diretorio)


def no_log(texto):
    """A text as a log line carries it: its control characters written as escapes."""
    return re.sub('[\x00-\x1f\x7f]', lambda x: {'\r': '\\r', '\n': '\\n', '\t': '\\t'}.get(x.group(), '\\x%02x' % ord(x.group())),
                  texto)


def defeitos(c):
    m = c.mundo.dados
    olt = m['olts'][0]

    def trocado(tabela, coluna, valor):
        """A column of row 1 of the system database set to a value (SQL), then back as it was."""
        antes = c.mundo.sql('select %s from %s where ID = 1' % (coluna, tabela))[0][0]
        volta = 'null' if antes is None else str(antes) if isinstance(antes, int) else "'%s'" % antes
        return (['sistema update %s set %s = %s where ID = 1' % (tabela, coluna, x)] for x in (valor, volta))
    cli_todos = sorted({x.metodo for x in casos_cli(m)} - {'CliTeste'})
    tl1_todos = sorted({x.metodo for x in casos_tl1(m)} - {'TL1Teste'})
    negado = ('\\r\\n\\r\\n   127.0.0.2 2026-12-14 22:00:00\\r\\nM  CTAG DENY\\r\\n'
              '   EN=IIFV   ENDESC=invalid field value\\r\\n;\\r\\n')
    return [
        # the command line: the OLT refuses the login, the privileged mode, or says nothing
        Defeito('login recusado pela OLT', *trocado('olts', 'TELNET_LOGIN', "'intruso'"),
                cli_todos + [('CliTeste', ['127.0.0.10', 'intruso', olt['senha'], olt['enable'], olt['porta_telnet']])],
                'Usuário ou senha incorreto!'),
        Defeito('senha ENABLE recusada', *trocado('olts', 'TELNET_SENHA_EN', 'TELNET_SENHA'),
                ['CliVersao', 'CliTesteByID', 'CliOnuNivelSinal',
                 ('CliTeste', ['127.0.0.10', olt['usuario'], olt['senha'], 'outra', olt['porta_telnet']])],
                'Senha ENABLE incorreta!'),
        Defeito('OLT sem porta que escute', *trocado('olts', 'TELNET_PORTA', 'null'),
                ['CliVlanProfiles', 'CliTesteByID'],
                'Erro ao abrir Socket: Connection refused'),
        Defeito('OLT muda', ['olt 0 mudo'], ['olt 0 normal'], ['CliLanListar', 'CliOnuVlanAdd'],
                'Erro ao aguarda resposta de login'),
        Defeito('OLT fecha a conexão', ['olt 0 fecha'], ['olt 0 normal'], ['CliWanListar', 'CliVersao'],
                'Erro ao aguarda resposta de login'),
        # logged in, then one command: no answer, a command the OLT does not know, or its failure
        Defeito('comando da OLT sem resposta', ['climudo 0 show feport_status ' + ONU_LINK], ['climudo 0 -'], ['CliLanListar'],
                'Erro ao aguardar retorno de comando'),
        Defeito('comando desconhecido pela OLT', ['cliresp 0 show wifi_serv %s\t%% Unknown command.\\r\\n' % ONU_LINK],
                ['cliresp 0 show wifi_serv ' + ONU_LINK], ['CliOnuWifiListar'], 'Comando desconhecido!'),
        Defeito('comando falho na OLT', *falha_na_olt('show wifi_serv ' + ONU_LINK), ['CliOnuWifiListar'],
                falhou_na_olt('show wifi_serv ' + ONU_LINK, 'gpononu')),
        # the voice configuration's own steps: listing the SIP users, then activating the port
        # (after the new user was added: the log says the OLT was left changed)
        Defeito('lista de usuários VoIP desconhecida pela OLT', ['cliresp 0 show ngn_settings user\t% Unknown command.\\r\\n'],
                ['cliresp 0 show ngn_settings user'], ['CliOnuVoipConfigurar'], 'Erro ao listar usuários VoIP atuais: Comando desconhecido!'),
        Defeito('porta de voz não ativada', *falha_na_olt(ATIVA_VOZ), ['CliOnuVoipConfigurar'],
                'Falha ao ativar a porta de voz 1\r\r' + falhou_na_olt(ATIVA_VOZ, 'ngn'),
                log=no_log('Falha ao ativar a porta de voz 1\r\r' + falhou_na_olt(ATIVA_VOZ, 'ngn')) +
                ' (o novo usuário SIP 1001 ficou cadastrado na OLT sem porta configurada)'),
        # TL1: the management system refuses the login or one command, or says nothing
        Defeito('login TL1 recusado', *trocado('servidores_anm2k', 'TL1_LOGIN', "'intruso'"),
                tl1_todos + [('TL1Teste', ['127.0.0.2', 'intruso', m['tl1']['senha'], lambda v: v['porta_tl1']])],
                '   EN=ENPS   ENDESC=Invalid user name or password'),
        Defeito('comando TL1 recusado', ['tl1resp ADD-ONU ' + negado], ['tl1resp ADD-ONU -'], ['TL1AutorizaOnu'],
                '   EN=IIFV   ENDESC=invalid field value'),
        Defeito('sistema TL1 sem porta que escute', *trocado('servidores_anm2k', 'TL1_PORTA', 'null'),
                ['TL1OnuSinal', 'TL1TesteByID'],
                'Erro ao abrir socket: Connection refused'),
        Defeito('sistema TL1 mudo', ['tl1modo mudo'], ['tl1modo normal'], ['TL1OnuLigada'],
                'TimeOut ao esperar resultado do comando de login!'),
        Defeito('sistema TL1 mudo depois do login', ['tl1silencio 1'], ['tl1silencio 0'], ['TL1NaoAutorizados'],
                'TimeOut ao esperar resultado do comando! (5000 ms)'),
        # the router: refuses the login, or says nothing
        Defeito('login do roteador recusado', *trocado('mikrotiks', 'LOGIN', "'intruso'"),
                ['MikrotikConectadosListar', 'MikrotikDesconectaCliente', 'MikrotikTeste'],
                lambda metodo: ('Erro: \r\r' if metodo == 'MikrotikTeste' else '') + ROTEADOR_RECUSA),
        Defeito('roteador mudo', ['rosmodo mudo'], ['rosmodo normal'], ['MikrotikConectadosListar'],
                'Socket recv timeout in SockRecvByte'),
        # the management database: stopped answering, or refusing the login
        Defeito('banco de gestão parado (operador)', ['gestaobanco 0'], ['gestaobanco 1'], sorted(ERRO_GESTAO),
                lambda metodo: ERRO_GESTAO[metodo], chave='operador', log=GESTAO_PARADA),
        Defeito('banco de gestão parado (administrador)', ['gestaobanco 0'], ['gestaobanco 1'],
                ['Anm2kListarOlts', 'Unm2000TesteByID'], GESTAO_PARADA,
                log=lambda metodo: GESTAO_PARADA if metodo in ERRO_GESTAO else None),
        Defeito('login do banco de gestão recusado', *trocado('servidores_anm2k', 'UNM_LOGIN', "'intruso'"),
                sorted(ERRO_GESTAO), lambda metodo: ERRO_GESTAO[metodo], chave='operador', log=GESTAO_RECUSA),
        Defeito('tipo de servidor de gestão desconhecido', *trocado('servidores_anm2k', 'TIPO_SERVIDOR', "'XNM'"),
                sorted(ERRO_GESTAO),
                'Tipo de servidor não suportado!', chave='operador'),
        # no port (0): nothing listens, the connection is refused before any handshake
        Defeito('banco de gestão que não escuta', *trocado('servidores_anm2k', 'UNM_PORTA', 'null'),
                sorted(ERRO_GESTAO),
                lambda metodo: ERRO_GESTAO[metodo], chave='operador', log=GESTAO_SEM_PORTA),
        Defeito('login do banco de gestão recusado (teste)', *trocado('servidores_anm2k', 'UNM_LOGIN', "'intruso'"),
                ['Unm2000TesteByID', ('Unm2000Teste', ['127.0.0.1', lambda v: v['porta_unm'], 'intruso', 'teste123'])],
                GESTAO_RECUSA),
    ]


# The system database shut down by the engine while the server runs: what a method reads there
# (its device's connection record, its own rows) fails. The method answers its fixed message and
# the log has one line "Erro [step]: " + the database's text, the step being the one that read
# (the shared connection step of the method's device, or the method itself). The calls are made
# with the maintenance key, which the server keeps in memory: the caller's key is never what
# failed (a failed key lookup would be an HTTP error, not these answers).
CONECTA = {'cli': ('Erro ao conectar CLI OLT', 'ConectaCLI'), 'tl1': ('Erro ao conectar TL1', 'ConectaTL1'),
           'ros': ('Erro ao conectar como Mikrotik', 'ConectaMikrotik'),
           'xnm': ('Erro ao conectar banco de dados XNM', 'ConectaBancoXNM')}


def sistema_parado(m):
    """(method, fixed message, the step its log line names) of every call made while the system database is down."""
    por_dispositivo = {
        'cli': sorted({x.metodo for x in casos_cli(m)} - {'CliTeste', 'CliTesteByID'}),
        'tl1': sorted({x.metodo for x in casos_tl1(m)} - {'TL1Teste', 'TL1TesteByID'}),
        'ros': ['MikrotikConectadosListar', 'MikrotikDesconectaCliente'],
        'xnm': ['Anm2kListarOlts', 'ListarAlarmes', 'getNumeroONU'],
    }
    # the methods that read the system database themselves, before any device or management database
    proprias = {'CliTesteByID': 'Erro ao testar CLI Fiberhome by ID', 'TL1TesteByID': 'Erro ao testar TL1 by ID',
                'MikrotikTeste': 'Erro ao testar Mikrotik', 'InformixTesteByID': 'Erro ao testar Informix by ID',
                'Unm2000TesteByID': 'Erro ao testar UNM2000 by ID', 'ListarONUs2': ERRO_GESTAO['ListarONUs2'],
                'AlarmesONUs': ERRO_GESTAO['AlarmesONUs'], 'AlarmesTipos': 'Erro ao listar os tipos de Alarmes',
                'AlarmesTiposListaPesquisa': 'Erro ao listar tipos de Alarmes',
                'AlarmesEditarRegistro': 'Erro ao editar Registro de Alarme', 'getApiDados': 'Erro ao pegar dados da API'}
    return ([(x, CONECTA[d][0], CONECTA[d][1]) for d, metodos in por_dispositivo.items() for x in metodos] +
            [(x, t, x) for x, t in sorted(proprias.items())])


def conferir_sistema_parado(c, casos):
    argumentos = {}
    for caso in casos:
        argumentos.setdefault(caso.metodo, caso.args)
    # the database's text: a new attachment refused, or (its statement's start, then) one the shutdown broke
    banco = r'(database %s/db/dados\.fdb shutdown|\[.*\] connection shutdown)' % re.escape(c.mundo.dados['raiz'])
    falhas = []
    c.mundo.comando('sistemabanco 0')
    try:
        for metodo, mensagem, passo in sistema_parado(c.mundo.dados):
            try:
                conferir_erro(c, metodo, argumentos[metodo], mensagem, falha_esperada(c, metodo), 'manutencao',
                              re.escape('Erro [%s]: ' % passo) + banco)
            except (Falha, jsonschema.ValidationError) as e:
                falhas.append('banco do sistema parado, %s: %s' % (metodo, str(e)[:600]))
    finally:
        c.mundo.comando('sistemabanco 1')  # the rows that follow run on the database online again
    return falhas


# The sources of the device, management-database and alarm methods: each fixed "Erro ao …" text in
# them is answered by a call above, or is one of those no call can produce, by reason.
FONTES_MENSAGENS = ['src/dominio/conexoes.cpp'] + ['src/servidor/methods/%s/' % x for x in ('cli', 'tl1', 'mikrotik', 'xnm', 'alarmes')]
SEM_CHAMADA = {
    # the wrapper's text around the connection step (which answers its own text when the system
    # database fails) and the driver operation (which turns every failure of the device into its own)
    'linha de comando': [
        'Erro ao configurar Vlan', 'Erro ao configurar acesso remoto via CLI', 'Erro ao listar IPs da LAN by CLI',
        'Erro ao listar Portas LAN', 'Erro ao listar Profiles de Vlans', 'Erro ao listar Vlans by CLI', 'Erro ao listar WIFI by CLI',
        'Erro ao listar Wan by CLI', 'Erro ao listar portas FXS da ONU', 'Erro ao listar portas LAN by CLI',
        'Erro ao listar servidores VoIP', 'Erro ao listar usuários DHCP VoIP', 'Erro ao listar usuários PPPoE VoIP',
        'Erro ao listar usuários VoIP cadastrados', 'Erro ao obter Ultima vez Online, Offline', 'Erro ao obter dados do acesso remoto',
        'Erro ao obter distancia da ONU Ultima vez Online, Offline', 'Erro ao obter nível de sinal',
        'Erro ao simular chamada de entrada', 'Erro ao simular chamada de saida', 'Erro ao usuários da ONU by CLI'],
    'TL1': [
        'Erro ao Autorizar ONU', 'Erro ao Desautorizar ONU', 'Erro ao configurar LAN/DHCP via TL1', 'Erro ao configurar Usuário/Senha WEB',
        'Erro ao configurar WIFI', 'Erro ao deletar Vlan', 'Erro ao listar ONUs não autorizadas', 'Erro ao listar configurações WAN',
        'Erro ao listar configurações WIFI', 'Erro ao listar usuários WEB', 'Erro ao obter configurações da LAN via TL1',
        'Erro ao obter sinal da ONU via TL1', 'Erro ao rebootar ONU via TL1', 'Erro ao resetar ONU de fabrica via TL1',
        'Erro ao verificar se ONU está online'],
    'roteador': ['Erro ao listar clientes conectados do Mikrotik', 'Erro ao desconectar cliente %s do Mikrotik'],
    # the tests of connection data given in the call read no database: the driver answers every failure
    'testes sem banco': ['Erro ao teste CLI Fiberhome', 'Erro ao testar TL1', 'Erro ao testar Informix', 'Erro ao testar UNM2000'],
}


def conferir_mensagens_fixas(c):
    """Every fixed text of FONTES_MENSAGENS was answered by a checked call (a text ending in ": " as
    the start of one), but those of SEM_CHAMADA, which none answered; every text listed is in the sources."""
    raiz = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
    fontes = set()
    for f in FONTES_MENSAGENS:
        caminho = os.path.join(raiz, f)
        arquivos = [os.path.join(caminho, x) for x in sorted(os.listdir(caminho))] if f.endswith('/') else [caminho]
        for a in arquivos:
            with open(a, encoding='utf-8') as texto:
                fontes.update(re.findall(r'"(Erro ao [^"\\]*)"', texto.read()))
    sem_chamada = {x for textos in SEM_CHAMADA.values() for x in textos}

    def respondida(fixa):
        return any(x == fixa or (fixa.endswith(': ') and x.startswith(fixa)) for x in c.mensagens)
    falhas = ['mensagem fixa sem chamada que a produza: %r' % x for x in sorted(fontes - sem_chamada) if not respondida(x)]
    falhas += ['mensagem dada como sem chamada, mas produzida: %r' % x for x in sorted(sem_chamada) if respondida(x)]
    falhas += ['mensagem dada como sem chamada que as fontes não têm: %r' % x for x in sorted(sem_chamada - fontes)]
    print('mensagens fixas dos métodos de dispositivo, gestão e alarmes: %d, produzidas: %d' % (
        len(fontes), len(fontes - sem_chamada)))
    return falhas


def conferir_defeitos(c, casos):
    """Every fault of defeitos(); then every published method of each device group has a row."""
    falhas, cobertos = [], set()
    argumentos = {}
    for caso in casos:
        argumentos.setdefault(caso.metodo, caso.args)
    for d in defeitos(c):
        for comando in d.liga:
            c.mundo.comando(comando)
        try:
            for item in d.metodos:
                metodo, args = item if isinstance(item, tuple) else (item, argumentos[item])
                erro = d.erro(metodo) if callable(d.erro) else d.erro
                log = d.log(metodo) if callable(d.log) else d.log
                if log is not None:
                    log = re.escape('Erro [%s]: %s' % (metodo, log))
                try:
                    conferir_erro(c, metodo, args, erro, falha_esperada(c, metodo), d.chave, log)
                    cobertos.add(metodo)
                except (Falha, jsonschema.ValidationError) as e:
                    falhas.append('%s, %s: %s' % (d.nome, metodo, str(e)[:600]))
        finally:
            for comando in d.desliga:
                c.mundo.comando(comando)
    publicados = [x[len(PREFIXO):] for x in c.doc['paths']]
    for grupo, pertence in GRUPOS_DISPOSITIVO.items():
        faltam = sorted(x for x in publicados if pertence(x) and x not in cobertos)
        if faltam:
            falhas.append('métodos do grupo %s sem falha conferida: %s' % (grupo, ', '.join(faltam)))
    return falhas, cobertos


# The models whose report has the Wi-Fi step.
COM_WIFI = ('AN5506-04-F1', 'AN5506-02-F')


def relatorio_esperado(versao, onu, modelo):
    """The full report of an online ONU: each step's message, its data and a progress mark, in
    order, then the closing messages. Values: a text the message must equal, or a predicate."""
    def passo(inicio, objeto, valor=nao_vazio):
        return [('msg', 'True', inicio), (objeto, 'True', valor), ('pgs', 'True', '')]
    r = [('msg', 'True', 'Conectando com o banco de dados...'), ('pgs', 'True', ''),
         ('msg', 'True', 'Estabelecendo conexão com a OLT...'), ('pgs', 'True', ''),
         ('msg', 'True', 'OLT Conectada com sucesso: ' + versao),
         ('msg', 'True', 'Conectando com TL1...'), ('msg', 'True', 'TL1 conectado com sucesso!'), ('pgs', 'True', '')]
    r += passo('Obtendo LastON, LastOFF...', 'LastONOFF', texto_com('|'))
    r += [('OnuLigada', 'True', 'True')]
    r += passo('Obtendo distância da ONU...', 'Distancia', str(onu['rtt']))
    r += passo('Obtendo nível de sinal da ONU...', 'NivelSinal', texto_com(onu['sinal'] + ' dbm', ' °C'))
    r += passo('Listando Portas LAN...', 'PortasLan')
    r += passo('Obtendo IP / DHCP Server...', 'IpLan')
    r += passo('Obtendo dados da VLAN...', 'VlanCLI')
    r += passo('Obtendo dados da WAN by CLI...', 'WanCLI')
    r += passo('Obtendo dados da WAN by TL1...', 'WanTL1', texto_com('INTERNET_R_VID_707'))
    if modelo in COM_WIFI:
        r += passo('Obtendo dados do WIFI...', 'WifiTL1', texto_com('casa-7'))
    r += passo('Obtendo dados de usuários...', 'UsersTL1', texto_com('suporte7'))
    return r + [('pgsFim', 'True', ''), ('fim', 'False', 'Processo concluído!')]


def conferir_relatorios(c):
    """CallBackStatusDadosONU for an online ONU of each firmware family (one OLT each), with and
    without the Wi-Fi step."""
    m = c.mundo.dados
    falhas = []
    ouvinte = Ouvinte(c.porta, 'relatorio-contrato', c.chaves['admin'])
    try:
        versoes = {'VR3.2': 'RP0700', 'VR3.0': 'RP0500', 'V104R000': 'RP1000', '': 'RP0000'}
        concessoes = [1, 2, 3, c.valores['concessao']]
        for i, olt in enumerate(m['olts']):
            onu = olt['onus'][5]
            modelo = COM_WIFI[i % 2] if i < 2 else 'HG6143D'
            sessao = 'rel-%d' % i
            r = c.chamar('CallBackStatusDadosONU', [concessoes[i], onu['slot'], onu['pon'], onu['numero'], onu['serial'], modelo,
                                                    'relatorio-contrato', sessao])
            if r != ['', True]:
                falhas.append('CallBackStatusDadosONU %s: %r' % (olt['nome'], r))
                continue
            recebidas = ouvinte.ate_fim('relatorio-contrato')
            esperadas = relatorio_esperado(versoes[olt['firmware']], onu, modelo)
            for k in range(max(len(recebidas), len(esperadas))):
                e = esperadas[k] if k < len(esperadas) else None
                x = recebidas[k] if k < len(recebidas) else None
                ok = e is not None and x is not None and e[0] == x[0] and e[1] == x[1] and (
                    e[2](x[2]) if callable(e[2]) else e[2] == x[2])
                if not ok:
                    falhas.append('relatório %s (%s, %s) mensagem %d: esperada %r, recebida %r' % (
                        olt['nome'], olt['firmware'] or 'sem versão', modelo, k, e and e[:2] + (
                            e[2] if isinstance(e[2], str) else e[2].__doc__,), x and (x[0], x[1], x[2][:200])))
                    break
    finally:
        ouvinte.fechar()
    return falhas


GRUPOS = [casos_acesso, casos_usuarios, casos_inventario, casos_gestao, casos_tl1, casos_cli, casos_mikrotik, casos_auditoria]


def main():
    argumentos = argparse.ArgumentParser()
    argumentos.add_argument('--mundo', required=True)
    argumentos.add_argument('--dist', required=True)
    argumentos.add_argument('--so', default='', help='print the answers of these methods (comma separated) and check only the rows')
    a = argumentos.parse_args()
    mundo = Mundo(a.mundo, a.dist)
    falhas = []
    try:
        c = Contrato(mundo)
        m = mundo.dados
        c.chaves['operador'] = c.chamar('Login', [m['operador']['login'], m['operador']['senha']])[1]
        c.chaves['admin'] = c.chamar('Login', [m['admin']['login'], m['admin']['senha']])[1]
        c.chaves['manutencao'] = c.chamar('Login', [m['manutencao']['login'], m['manutencao']['senha']])[1]
        c.valores['porta_unm'] = mundo.sql('select UNM_PORTA from servidores_anm2k where ID = 1')[0][0]
        c.valores['cifradas'] = mundo.sql('select TL1_SENHA, UNM_SENHA, INFORMIX_SENHA from servidores_anm2k where ID = 1')[0]
        c.valores['porta_tl1'] = mundo.sql('select TL1_PORTA from servidores_anm2k where ID = 1')[0][0]
        so = set(filter(None, a.so.split(',')))
        casos = [caso for grupo in GRUPOS for caso in grupo(m)]
        limpeza = casos_limpeza(m)

        def rodar(lista):
            for caso in lista:
                try:
                    r = c.executar(caso)
                    if caso.metodo in so:
                        print(caso.metodo, json.dumps(r, ensure_ascii=False)[:2000])
                except (Falha, jsonschema.ValidationError) as e:
                    falhas.append('%s: %s' % (caso.metodo, str(e)[:1500]))
        # a request channel starts only where its client's listener is open
        ouvinte = Ouvinte(c.porta, 'cb-contrato', c.chaves['admin'])
        try:
            rodar(casos)
        finally:
            ouvinte.fechar()
        if not so:
            falhas.extend(conferir_relatorios(c))
            f, cobertos = conferir_erros(c, casos)
            falhas.extend(f)
            print('chamadas de erro conferidas: %d' % len(cobertos))
            f, cobertos = conferir_defeitos(c, casos)
            falhas.extend(f)
            print('métodos conferidos sob falha de dispositivo ou banco de gestão: %d' % len(cobertos))
            falhas.extend(conferir_sistema_parado(c, casos))
            falhas.extend(conferir_mensagens_fixas(c))
        rodar(limpeza)
        casos += limpeza
        publicados = {caminho[len(PREFIXO):] for caminho in c.doc['paths']}
        sem_linha = sorted(publicados - {caso.metodo for caso in casos})
        if sem_linha:
            falhas.append('métodos publicados sem linha na tabela: ' + ', '.join(sem_linha))
        sem_publicacao = sorted({caso.metodo for caso in casos} - publicados)
        if sem_publicacao:
            falhas.append('linhas de métodos que o servidor não publica: ' + ', '.join(sem_publicacao))
        # the listings whose table is declared: their answers above were checked column by column
        declaradas = [x for x in publicados if 'columns' in json.dumps(c.esquema_resposta(x)['properties']['result'])]
        # a declared table refuses an answer with another table in it
        errada = {'result': ['', {'datasets': [{'name': 'usuarios', 'columns': [{'name': 'ID', 'type': 'string'}], 'rows': [['1']]}]}]}
        confere(not jsonschema.Draft202012Validator(c.esquema_resposta('Usuarios')).is_valid(errada),
                'o esquema de Usuarios aceita outra tabela')
        print('métodos publicados: %d; chamados com sucesso: %d; tabelas declaradas: %d' % (
            len(publicados), len(c.chamados), len(declaradas)))
    except Exception:
        falhas.append(traceback.format_exc())
    finally:
        mundo.encerrar()
    for f in falhas:
        print('FALHA', f)
    return 1 if falhas else 0


if __name__ == '__main__':
    sys.exit(main())
