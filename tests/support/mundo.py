"""A simulated-network program of the tests (console_rede, contrato_rede) as a child process: it
prints "MUNDO {json}" once its devices and the server are up, then answers each command line on
standard input with one "RESPOSTA …" line, and ends on "sair"."""
import json
import os
import queue
import subprocess
import threading
import time


class Mundo:
    def __init__(self, programa, dist):
        self.nome = os.path.basename(programa)
        self.processo = subprocess.Popen([programa, dist], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.linhas = queue.Queue()
        threading.Thread(target=self._ler, daemon=True).start()
        self.dados = json.loads(self._esperar('MUNDO ', 240))

    def _ler(self):
        for linha in self.processo.stdout:
            self.linhas.put(linha.rstrip('\n'))
        self.linhas.put(None)

    def _esperar(self, prefixo, segundos):
        fim = time.monotonic() + segundos
        while True:
            try:
                linha = self.linhas.get(timeout=max(0.1, fim - time.monotonic()))
            except queue.Empty:
                raise RuntimeError(self.nome + ' não respondeu ' + prefixo)
            if linha is None:
                raise RuntimeError(self.nome + ' terminou antes de ' + prefixo)
            if linha.startswith(prefixo):
                return linha[len(prefixo):]

    def comando(self, texto):
        self.processo.stdin.write(texto + '\n')
        self.processo.stdin.flush()
        resposta = self._esperar('RESPOSTA ', 60)
        if resposta.startswith('erro') or resposta.startswith('comando desconhecido'):
            raise RuntimeError(resposta)
        return resposta

    def json(self, texto):
        return json.loads(self.comando(texto))

    def sql(self, consulta):
        """The rows of a query on the system database, as lists."""
        return self.json('sql ' + consulta)['rows']

    def encerrar(self):
        try:
            self.processo.stdin.write('sair\n')
            self.processo.stdin.close()
            self.processo.wait(60)
        except Exception:
            self.processo.kill()
