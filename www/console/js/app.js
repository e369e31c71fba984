// The console: sign-in, the sections and the hash routes between them.
import { el, aviso } from './dom.js';
import { abrirOuvinte, definirAoEncerrar, entrar, sair, sessaoAtual } from './api.js';
import * as olts from './olts.js';
import * as onu from './onu.js';
import * as alarmes from './alarmes.js';
import * as admin from './admin.js';

const secoes = { olts, onu, alarmes, admin };
const conteudo = document.getElementById('conteudo');
const topo = document.getElementById('topo');
let atual = null;  // the open section, told when it closes

function fecharSecao() {
  if (atual && atual.fechar) atual.fechar();
  atual = null;
}

function mostrarEntrada(mensagem) {
  fecharSecao();
  topo.hidden = true;
  const msg = el('p', { id: 'entrada-aviso', role: 'alert' });
  aviso(msg, mensagem || '', mensagem ? 'erro' : '');
  const login = el('input', { id: 'login', name: 'login', autocomplete: 'username', required: true, maxlength: 60 });
  const senha = el('input', { id: 'senha', name: 'senha', type: 'password', autocomplete: 'current-password', required: true });
  const botao = el('button', { type: 'submit', id: 'entrar' }, 'Entrar');
  const form = el('form', { class: 'entrada', id: 'form-entrada' },
    el('h1', {}, 'Orvalis ', el('span', { class: 'sub' }, 'Console de operação')),
    msg,
    el('label', { for: 'login' }, 'Usuário'), login,
    el('label', { for: 'senha' }, 'Senha'), senha,
    botao);
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    botao.disabled = true;
    aviso(msg, 'Entrando…');
    try {
      await entrar(login.value.trim(), senha.value);
      senha.value = '';
      iniciar();
    } catch (erro) {
      aviso(msg, erro.message, 'erro');
      botao.disabled = false;
    }
  });
  conteudo.replaceChildren(form);
  login.focus();
}

function iniciar() {
  const s = sessaoAtual();
  if (!s) return mostrarEntrada();
  topo.hidden = false;
  document.getElementById('usuario-nome').textContent = s.nome;
  document.getElementById('menu-admin').hidden = !s.admin;
  abrirOuvinte();
  if (!location.hash || location.hash === '#' || location.hash === '#/') location.hash = '#/olts';
  else rotear();
}

function rotear() {
  const s = sessaoAtual();
  if (!s) return mostrarEntrada();
  const [nome, ...resto] = location.hash.replace(/^#\/?/, '').split('/');
  const secao = secoes[nome] ? nome : 'olts';
  for (const a of document.querySelectorAll('#menu a')) a.classList.toggle('ativo', a.dataset.secao === secao);
  fecharSecao();
  const area = el('section', { class: 'secao', id: 'secao-' + secao });
  conteudo.replaceChildren(area);
  atual = secoes[secao];
  atual.abrir(area, s, decodeURIComponent(resto.join('/')));
}

// An ended key (401 on any call) returns to the sign-in, saying why.
definirAoEncerrar(() => {
  sair();
  mostrarEntrada('Sua sessão terminou. Entre novamente.');
});

document.getElementById('sair').addEventListener('click', () => {
  sair();
  history.replaceState(null, '', location.pathname);
  mostrarEntrada('Você saiu do console.');
  aviso(document.getElementById('entrada-aviso'), 'Você saiu do console.', 'ok');
});
window.addEventListener('hashchange', rotear);
iniciar();
