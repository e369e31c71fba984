// The console's only way to the server: the generated client (/js/serverfunctions.js) and its
// callback listener. The session key lives in this tab only (sessionStorage).
import { linhas } from './dom.js';

const T = globalThis.TMetodosFH;
const GUARDA = 'orvalis.console.sessao';

// Raised for a call made with a key the server no longer accepts (401).
export class SessaoEncerrada extends Error {}

let aoEncerrar = () => {};
export function definirAoEncerrar(f) { aoEncerrar = f; }

export function sessaoAtual() {
  try { return JSON.parse(sessionStorage.getItem(GUARDA) || 'null'); } catch (e) { return null; }
}

// Login(Login, Senha) -> [Erro, Retorno (key), Nome, ID, ok]; then whether the user is an
// administrator, asked with his own key.
export async function entrar(login, senha) {
  const [erro, chave, nome, id, ok] = await T.Login(login, senha);
  if (!ok) throw new Error(erro || 'Usuário ou senha inválido!');
  const [, admin] = await T.UserIsAdmin(chave, id);
  const s = { chave, nome, id, login, admin: admin === true };
  sessionStorage.setItem(GUARDA, JSON.stringify(s));
  T.definirChave(chave);
  return s;
}

export function sair() {
  sessionStorage.removeItem(GUARDA);
  T.definirChave(null);
  fecharOuvinte();
}

// Calls a method that takes the key as its first parameter; answers the result array.
export async function chamar(metodo, ...parametros) {
  const s = sessaoAtual();
  if (!s) throw new SessaoEncerrada('Sessão encerrada');
  T.definirChave(s.chave);
  if (typeof T[metodo] !== 'function') throw new Error(`O servidor não oferece ${metodo}: atualize o servidor.`);
  try {
    return await T[metodo](s.chave, ...parametros);
  } catch (e) {
    if (e.status === 401) {
      aoEncerrar();
      throw new SessaoEncerrada(e.message);
    }
    if (e.status === 403) throw new Error('Acesso negado: sua conta não pode fazer isso.');
    throw e;
  }
}

// A listing method answering [Erro, datasets]: the rows of its table, or the method's message
// as an error.
export async function listar(metodo, ...parametros) {
  const r = await chamar(metodo, ...parametros);
  const erro = r[0], ds = r[r.length - 1];
  if (erro) throw new Error(erro);
  return linhas(ds);
}

// --- the callback listener: one socket per tab, under a client id of its own ---
const idCliente = 'console-' + Array.from(crypto.getRandomValues(new Uint8Array(8)), (b) => b.toString(16).padStart(2, '0')).join('');
const tratadores = new Map();  // modulo -> function(mensagem) answering what goes back
let ouvinte = null;
let religar = null;

export function idOuvinte() { return idCliente; }
export function tratar(modulo, f) { tratadores.set(modulo, f); }

export function abrirOuvinte() {
  const s = sessaoAtual();
  if (!s || ouvinte) return;
  const este = T.ouvirCallbacks(idCliente, (mensagem) => {
    const f = tratadores.get(mensagem.modulo);
    return f ? f(mensagem) : undefined;
  }, s.chave);
  ouvinte = este;
  este.addEventListener('close', () => {
    if (ouvinte !== este) return;
    ouvinte = null;
    // a dropped socket (server restart, network) is opened again while the user is signed in
    if (sessaoAtual()) religar = setTimeout(abrirOuvinte, 3000);
  });
}

// Resolves once the listener is open: a request channel delivers only to a listener already there.
export function ouvinteAberto() {
  abrirOuvinte();
  if (!ouvinte) return Promise.reject(new Error('Canal de eventos indisponível'));
  if (ouvinte.readyState === WebSocket.OPEN) return Promise.resolve();
  const o = ouvinte;
  return new Promise((resolver, rejeitar) => {
    o.addEventListener('open', () => resolver(), { once: true });
    o.addEventListener('close', () => rejeitar(new Error('Canal de eventos indisponível')), { once: true });
  });
}

function fecharOuvinte() {
  clearTimeout(religar);
  if (ouvinte) { const o = ouvinte; ouvinte = null; o.close(); }
}
