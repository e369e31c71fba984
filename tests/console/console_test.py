#!/usr/bin/python3
"""The operator's console in a real browser (Debian's chromium, driven by chromium-driver through
python3-selenium) against the real server of an installation root and the simulated provider
network (console_rede): one server, one browser session, the steps in order. Each step leaves a
screenshot at 1280 px and at 390 px under --capturas for a person to look at."""
import argparse
import base64
import json
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from mundo import Mundo  # noqa: E402

TITULO = 'Console de operação - Orvalis'


class Console:
    def __init__(self, mundo, capturas, perfil):
        self.mundo = mundo
        self.base = 'http://127.0.0.1:%d' % mundo.dados['porta']
        self.capturas = capturas
        opcoes = webdriver.ChromeOptions()
        opcoes.binary_location = '/usr/bin/chromium'
        for a in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic',
                  '--hide-scrollbars', '--lang=pt-BR', '--user-data-dir=' + perfil, '--window-size=1280,900'):
            opcoes.add_argument(a)
        opcoes.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
        # the installed driver: nothing is downloaded
        self.d = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=opcoes)
        self.d.set_window_size(1280, 900)
        self.registro = []  # the browser's console messages so far

    # --- the browser ---
    def abrir(self, rota=''):
        self.d.get(self.base + '/console/' + rota)

    def esperar(self, condicao, segundos=20, mensagem=''):
        try:
            return WebDriverWait(self.d, segundos, poll_frequency=0.2).until(lambda d: condicao())
        except TimeoutException:
            raise AssertionError('esperado e não visto em %ds: %s' % (segundos, mensagem))

    def texto(self, seletor):
        # read in one go: the page redraws parts of itself while the test looks
        return self.d.execute_script('const e = document.querySelector(arguments[0]); return e ? e.textContent : null', seletor)

    def esperar_texto(self, seletor, previsto, segundos=20):
        def ok():
            t = self.texto(seletor)
            return t is not None and (previsto(t) if callable(previsto) else previsto in t)
        self.esperar(ok, segundos, '%s com %r (agora %r)' % (seletor, previsto, self.texto(seletor)))
        return self.texto(seletor)

    def clicar(self, seletor):
        self.d.find_element(By.CSS_SELECTOR, seletor).click()

    def preencher(self, seletor, valor):
        campo = self.d.find_element(By.CSS_SELECTOR, seletor)
        campo.clear()
        campo.send_keys(valor)

    def linhas_tabela(self, seletor):
        """The cells' texts of each body row of a table."""
        return self.d.execute_script(
            "const t = document.querySelector(arguments[0]); if (!t) return null;"
            "return [...t.tBodies[0].rows].map(r => [...r.cells].map(c => c.textContent));", seletor)

    def entrar(self, login, senha):
        self.esperar(lambda: self.d.find_elements(By.ID, 'form-entrada'), mensagem='formulário de entrada')
        self.preencher('#login', login)
        self.preencher('#senha', senha)
        self.clicar('#entrar')

    def capturar(self, nome):
        """Screenshots of the whole page at 1280 px and at 390 px wide."""
        for largura, sufixo in ((1280, 'desktop'), (390, 'estreita')):
            self.d.set_window_size(largura, 900)
            time.sleep(0.5)  # the layout and the chart's resize follow the new width
            medidas = self.d.execute_cdp_cmd('Page.getLayoutMetrics', {})['cssContentSize']
            imagem = self.d.execute_cdp_cmd('Page.captureScreenshot', {
                'format': 'png', 'captureBeyondViewport': True,
                'clip': {'x': 0, 'y': 0, 'width': medidas['width'], 'height': min(medidas['height'], 6000), 'scale': 1}})
            with open(os.path.join(self.capturas, '%s-%s.png' % (nome, sufixo)), 'wb') as f:
                f.write(base64.b64decode(imagem['data']))
            if largura == 390:
                # nothing may stick out sideways on a phone but the tables' own scrolling boxes
                largo = self.d.execute_script(
                    "return [...document.querySelectorAll('body *')].filter(e => !e.closest('.rolagem') &&"
                    " e.getBoundingClientRect().right > document.documentElement.clientWidth + 1).map(e => e.tagName + '#' + e.id)")
                assert not largo, '%s: elementos mais largos que 390 px: %s' % (nome, largo[:5])
        self.d.set_window_size(1280, 900)

    def sem_script_hostil(self, onde):
        """A text with markup shown as text leaves no element behind and runs nothing."""
        assert self.d.title == TITULO, '%s: título mudou para %r (um script hostil rodou)' % (onde, self.d.title)
        imagens = self.d.execute_script('return document.images.length + document.querySelectorAll("body script").length')
        assert imagens == 0, '%s: %d elementos vindos de dados entraram na página' % (onde, imagens)
        self.registro += self.d.get_log('browser')
        violacoes = [m['message'] for m in self.registro if 'Content Security Policy' in m['message'] or 'Refused to' in m['message']]
        assert not violacoes, '%s: a política de conteúdo barrou algo: %s' % (onde, violacoes[:3])

    # --- the server, outside the browser ---
    def rpc(self, metodo, *parametros):
        pedido = urllib.request.Request(self.base + '/datasnap/rest/TMetodosFH/' + metodo, data=json.dumps(parametros).encode(),
                                        headers={'Content-Type': 'application/json'}, method='POST')
        with urllib.request.urlopen(pedido, timeout=30) as r:
            return json.loads(r.read())['result']


def passo_politica(c):
    """The console's pages and scripts carry a policy that forbids inline scripts."""
    with urllib.request.urlopen(c.base + '/console/', timeout=10) as r:
        politica = r.headers['Content-Security-Policy']
        pagina = r.read().decode()
    assert "script-src 'self'" in politica and 'unsafe-inline' not in politica, politica
    assert re.search(r'<script(?![^>]*\bsrc=)[^>]*>', pagina) is None, 'script embutido na página'
    with urllib.request.urlopen(c.base + '/console/lib/chart.min.js', timeout=10) as r:
        assert b'Chart.js v3' in r.read(500), 'Chart.js não está na pasta web da instalação'


def passo_entrada(c):
    m = c.mundo.dados
    c.abrir()
    c.entrar(m['admin']['login'], 'senha-errada')
    c.esperar_texto('#entrada-aviso', 'inválido')
    c.capturar('01-entrada-recusada')
    c.entrar(m['admin']['login'], m['admin']['senha'])
    c.esperar_texto('#usuario-nome', 'Administrador')
    # the key is kept for this tab only
    chave = c.d.execute_script("return JSON.parse(sessionStorage.getItem('orvalis.console.sessao')).chave")
    assert len(chave) >= 32, chave
    assert chave not in json.dumps(c.d.execute_script("return {...localStorage}")), 'a chave foi para o localStorage'


def passo_olts(c):
    m = c.mundo.dados
    c.abrir('#/olts')
    c.esperar(lambda: c.linhas_tabela('#tabela-olts') and len(c.linhas_tabela('#tabela-olts')) == 2, mensagem='as duas OLTs')
    linhas = {l[0]: l for l in c.linhas_tabela('#tabela-olts')}
    # name, address, online, offline, weak (< -27), last collection
    assert linhas['OLT-01'][2:6] == ['7', '1', '3', '14/12/2026 23:50:00'], linhas['OLT-01']
    hostil = m['hostis']['olt']
    assert hostil in linhas, 'o nome hostil da OLT aparece como texto: %s' % list(linhas)
    assert linhas[hostil][2:6] == ['1', '0', '0', '—'], linhas[hostil]
    # the chart of the first OLT, drawn from the known rows in whole-dBm bins
    c.esperar_texto('#olt-escolhida', 'OLT-01')
    dados = c.d.execute_script("const g = Chart.getChart(document.getElementById('grafico-niveis'));"
                               "return g ? [g.data.labels, g.data.datasets[0].data] : null")
    assert dados is not None, 'gráfico não desenhado'
    assert dados[0][0] == '-31 a -30' and dados[0][-1] == '-20 a -19', dados[0]
    assert dados[1] == [1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1], dados[1]
    # the weak ONUs, weakest first, with the management system's position when it knows one
    c.esperar(lambda: 'slot 1 / PON 1 / ONU 3' in (c.texto('#tabela-fracas') or ''), mensagem='posições do sistema de gerência')
    fracas = c.linhas_tabela('#tabela-fracas')
    assert [l[0] for l in fracas] == ['UNMT00000002', 'UNMT00000000', 'FHTT00010003'], fracas
    assert fracas[0][1] == 'slot 1 / PON 1 / ONU 3' and fracas[1][1] == 'slot 1 / PON 1 / ONU 1', fracas
    assert fracas[2][1].startswith('índice SNMP'), fracas[2]
    assert fracas[0][3] == '-30,05 dBm', fracas[0]
    c.capturar('02-olts')
    # another threshold: one ONU below -29 dBm, four below -25
    for limiar, seriais in (('-29', ['UNMT00000002']), ('-25', ['UNMT00000002', 'UNMT00000000', 'FHTT00010003', 'FHTT00010005'])):
        c.preencher('#limiar', limiar)
        c.clicar('#aplicar-limiar')
        c.esperar(lambda: [l[0] for l in (c.linhas_tabela('#tabela-fracas') or [])] == seriais, mensagem='fracas abaixo de ' + limiar)
        assert c.texto('#total-fracas') == str(len(seriais))
    c.capturar('02-olts-limiar-25')
    c.preencher('#limiar', '-27')
    c.clicar('#aplicar-limiar')
    # the hostile OLT's detail: its name as text in the heading
    c.clicar('button[data-olt="%d"]' % m['olts'][1]['id'])
    c.esperar_texto('#olt-escolhida', lambda t: t == hostil)
    c.sem_script_hostil('OLTs')


def passo_onu(c):
    m = c.mundo.dados
    onu = m['onu']
    c.abrir('#/onu')
    c.preencher('#serial', onu['serial'])
    c.clicar('#buscar-onu')
    c.esperar_texto('#onu-numero', str(onu['numero']), 60)
    assert c.texto('#onu-olt') == 'OLT-01'
    assert (c.texto('#onu-slot'), c.texto('#onu-pon')) == (str(onu['slot']), str(onu['pon']))
    niveis = c.esperar_texto('#onu-niveis', lambda t: '…' not in t, 60)
    # the OLT's own values, with the console's decimal comma
    assert onu['sinal'].replace('.', ',') + ' dBm' in niveis, niveis
    assert str(float(onu['temperatura'])).replace('.', ',') + ' °C' in niveis, niveis
    assert '-21,50 dBm' in niveis, niveis  # the collected level
    c.esperar_texto('#onu-ultimas', lambda t: len(re.findall(r'\d\d/\d\d/\d{4} \d\d:\d\d:\d\d', t)) == 2, 60)
    c.esperar_texto('#tabela-alarmes-onu', m['hostis']['tipo'], 60)
    c.esperar_texto('#tabela-wifi', m['hostis']['ssid'], 60)
    # the state followed live: the OLT's command line says offline, then online again
    c.esperar_texto('#onu-estado-hora', 'ao vivo', 30)
    assert c.texto('#onu-estado') == 'Online'
    c.mundo.comando('estado 0')
    c.esperar_texto('#onu-estado', lambda t: t == 'Offline', 30)
    c.capturar('03-onu-offline')
    c.mundo.comando('estado 1')
    c.esperar_texto('#onu-estado', lambda t: t == 'Online', 30)
    c.sem_script_hostil('ONU')

    def reinicios():
        return [x for x in json.loads(c.mundo.comando('tl1')) if x.startswith('RESET-ONU')]
    antes = len(reinicios())
    # cancelled: nothing reaches the management system
    c.clicar('#reiniciar-onu')
    c.esperar(lambda: c.d.find_elements(By.CSS_SELECTOR, 'dialog#confirmacao[open]'), mensagem='confirmação')
    pergunta = c.texto('#confirmacao-texto')
    assert onu['serial'] in pergunta and 'OLT-01' in pergunta and 'slot 1, PON 1, ONU 1' in pergunta, pergunta
    c.capturar('04-onu-confirmacao')
    c.clicar('#confirmacao-cancelar')
    c.esperar_texto('#acoes-aviso', 'cancelada')
    time.sleep(1)
    assert len(reinicios()) == antes, 'um reinício cancelado chegou ao TL1'
    # confirmed: one reset of this ONU
    c.clicar('#reiniciar-onu')
    c.esperar(lambda: c.d.find_elements(By.CSS_SELECTOR, 'dialog#confirmacao[open]'), mensagem='confirmação')
    c.clicar('#confirmacao-confirmar')
    c.esperar_texto('#acoes-aviso', 'aceito', 30)
    novos = reinicios()[antes:]
    assert len(novos) == 1 and onu['serial'] in novos[0], novos
    c.capturar('03-onu')


def passo_alarmes(c):
    m = c.mundo.dados
    c.abrir('#/alarmes')
    c.esperar_texto('#tabela-alarmes', m['hostis']['onu'], 60)
    assert m['hostis']['tipo'] in c.texto('#tabela-alarmes'), c.texto('#alarmes-aviso')
    # the totals arrive with the broadcast; one more alarm of grade 70 shows in a later one

    def grau70():
        for l in c.linhas_tabela('#tabela-totais') or []:
            if l[0] == 'OLT-01':
                return int(l[5])
        return None
    c.esperar(lambda: grau70() is not None, 30, 'totais da OLT-01')
    antes = grau70()
    c.mundo.comando('alarme')
    c.esperar(lambda: grau70() == antes + 1, 30, 'grau 70 da OLT-01 = %d' % (antes + 1))
    # the level filter: grade 70 lists the new alarm and not the hostile one (grade 55)
    c.d.execute_script("document.getElementById('alarmes-nivel').value = '70'")
    c.clicar('#listar-alarmes')
    c.esperar(lambda: m['hostis']['onu'] not in (c.texto('#tabela-alarmes') or m['hostis']['onu']), 30, 'filtro de grau')
    assert all(l[3] == '70' for l in c.linhas_tabela('#tabela-alarmes')), c.linhas_tabela('#tabela-alarmes')
    c.d.execute_script("document.getElementById('alarmes-nivel').value = '0'")
    c.clicar('#listar-alarmes')
    c.esperar_texto('#tabela-alarmes', m['hostis']['onu'], 30)
    c.sem_script_hostil('Alarmes')
    c.capturar('05-alarmes')


def passo_admin(c):
    c.abrir('#/admin')
    c.esperar(lambda: c.linhas_tabela('#tabela-usuarios'), mensagem='usuários')
    assert not any('senha' in ' '.join(l).lower() and len(l) > 4 for l in c.linhas_tabela('#tabela-usuarios'))
    c.clicar('#novo-usuario')
    c.preencher('#usuario-nome-campo', 'Técnica <b>Nova</b>')
    c.preencher('#usuario-login', 'tecnica')
    c.preencher('#usuario-senha', 'senha-da-tecnica')
    c.clicar('#salvar-usuario')
    c.esperar_texto('#admin-aviso', 'tecnica incluído')
    c.esperar(lambda: any(l[1] == 'tecnica' and l[0] == 'Técnica <b>Nova</b>' for l in c.linhas_tabela('#tabela-usuarios') or []),
              mensagem='nova usuária na lista')
    # her grants: an OLT, then an API key shown once
    c.clicar('button[data-acao="concessoes"][data-login="tecnica"]')
    c.esperar_texto('#concessoes-de', lambda t: t == 'tecnica')
    c.d.execute_script("const s = document.getElementById('concessao-olt');"
                       "s.value = [...s.options].find(o => o.textContent === 'OLT-01').value")
    c.clicar('#adicionar-concessao-olt')
    c.esperar(lambda: [l[0] for l in c.linhas_tabela('#tabela-concessoes-olt') or []] == ['OLT-01'], mensagem='concessão na lista')
    c.clicar('#tabela-concessoes-olt button[data-acao="gerar-chave"]')
    chave = re.search(r'[A-Za-z0-9]{32}$', c.esperar_texto('#chave-nova', 'anote agora', 20)).group(0)
    c.esperar(lambda: (c.linhas_tabela('#tabela-concessoes-olt') or [[None] * 3])[0][2] == 'definida', mensagem='chave definida')
    # what the console did, as the server sees it
    admin = c.rpc('Login', c.mundo.dados['admin']['login'], c.mundo.dados['admin']['senha'])[1]
    usuarios = c.rpc('Usuarios', admin)[1]['datasets'][0]
    colunas = [x['name'] for x in usuarios['columns']]
    tecnica = [dict(zip(colunas, r)) for r in usuarios['rows'] if dict(zip(colunas, r))['LOGIN'] == 'tecnica'][0]
    concessoes = c.rpc('UsuariosOltsListar', admin)[1]['datasets'][0]
    colunas = [x['name'] for x in concessoes['columns']]
    dela = [dict(zip(colunas, r)) for r in concessoes['rows'] if dict(zip(colunas, r))['ID_USUARIO'] == tecnica['ID']]
    assert [(g['OLT'], g['API_KEY']) for g in dela] == [('OLT-01', chave)], dela
    assert c.rpc('Login', 'tecnica', 'senha-da-tecnica')[4] is True
    assert chave not in c.texto('#tabela-concessoes-olt'), 'a chave guardada não é mostrada na lista'
    c.sem_script_hostil('Administração')
    c.capturar('06-admin')


def passo_saida_e_operador(c):
    m = c.mundo.dados
    c.clicar('#sair')
    c.esperar_texto('#entrada-aviso', 'saiu')
    assert c.d.execute_script("return sessionStorage.getItem('orvalis.console.sessao')") is None
    c.entrar(m['operador']['login'], m['operador']['senha'])
    c.esperar_texto('#usuario-nome', 'Operador 1')
    c.esperar(lambda: c.linhas_tabela('#tabela-olts'), mensagem='OLTs do operador')
    assert [l[0] for l in c.linhas_tabela('#tabela-olts')] == ['OLT-01'], 'o operador vê só a OLT da concessão dele'
    assert not c.d.find_element(By.ID, 'menu-admin').is_displayed(), 'o operador não vê o menu de administração'
    c.abrir('#/admin')
    c.esperar_texto('#admin-restrito', 'restrito')
    assert not c.d.find_elements(By.ID, 'tabela-usuarios')
    c.capturar('07-operador')


def passo_chave_encerrada(c):
    """The operator's password changed by an administrator ends his key: his next call returns
    the console to the sign-in, saying why."""
    m = c.mundo.dados
    admin = c.rpc('Login', m['admin']['login'], m['admin']['senha'])[1]
    op = m['operador']
    assert c.rpc('UsuariosEditar', admin, op['id'], 'Operador 1', op['login'], 'outra-senha', False)[1] is True
    time.sleep(1)  # the server remembers a resolved key for cache_chaves_ms (500 ms here)
    c.abrir('#/alarmes')
    c.esperar_texto('#entrada-aviso', 'sessão terminou', 30)
    assert c.d.execute_script("return sessionStorage.getItem('orvalis.console.sessao')") is None
    c.capturar('08-sessao-encerrada')


PASSOS = [passo_politica, passo_entrada, passo_olts, passo_onu, passo_alarmes, passo_admin, passo_saida_e_operador,
          passo_chave_encerrada]


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--mundo', required=True)
    p.add_argument('--dist', required=True)
    p.add_argument('--capturas', required=True)
    a = p.parse_args()
    os.makedirs(a.capturas, exist_ok=True)
    for f in os.listdir(a.capturas):
        if f.endswith('.png'):
            os.remove(os.path.join(a.capturas, f))
    perfil = tempfile.mkdtemp(prefix='orvalis-console-chromium-')
    mundo = Mundo(a.mundo, a.dist)
    falhas = []
    c = None
    try:
        c = Console(mundo, a.capturas, perfil)
        for passo in PASSOS:
            try:
                passo(c)
                print('ok   ', passo.__name__, flush=True)
            except Exception:
                falhas.append(passo.__name__)
                print('FALHA', passo.__name__, flush=True)
                traceback.print_exc()
                try:
                    c.d.save_screenshot(os.path.join(a.capturas, 'falha-%s.png' % passo.__name__))
                except Exception:
                    pass
    finally:
        if c:
            c.d.quit()
        mundo.encerrar()
        shutil.rmtree(perfil, ignore_errors=True)
    print('%d passo(s), %d falha(s) %s' % (len(PASSOS), len(falhas), ' '.join(falhas)))
    return 1 if falhas else 0


if __name__ == '__main__':
    sys.exit(main())
