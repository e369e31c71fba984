// The OLTs the user may see: ONUs online and offline from the collector's rows, the time of the
// last collection, the distribution of received optical levels and the ONUs below a threshold.
import { el, tabela, aviso, dataHora, dbm } from './dom.js';
import { listar, SessaoEncerrada } from './api.js';

const GUARDA_LIMIAR = 'orvalis.console.limiar';
const LIMIAR_PADRAO = -27;
let grafico = null;
let aberta = 0;  // guards against answers of a section already left

export function limiar() {
  const v = parseFloat(localStorage.getItem(GUARDA_LIMIAR));
  return isFinite(v) ? v : LIMIAR_PADRAO;
}

function online(o) { return o.ONLINE === 1; }
function comNivel(o) { return online(o) && typeof o.SINAL === 'number' && isFinite(o.SINAL); }

export async function abrir(area) {
  const vez = ++aberta;
  const estado = el('p', { class: 'aviso', id: 'olts-aviso', role: 'status' });
  const campoLimiar = el('input', { id: 'limiar', type: 'number', step: '0.5', min: '-50', max: '0', valor: limiar() });
  const detalhe = el('div', { id: 'olt-detalhe', class: 'detalhe' });
  const lista = el('div', { id: 'olts-lista' });
  area.append(
    el('div', { class: 'cabecalho-secao' },
      el('h2', {}, 'OLTs'),
      el('form', { class: 'em-linha', id: 'form-limiar' },
        el('label', { for: 'limiar' }, 'Sinal fraco abaixo de (dBm)'), campoLimiar,
        el('button', { type: 'submit', id: 'aplicar-limiar' }, 'Aplicar'))),
    estado, lista, detalhe);

  aviso(estado, 'Carregando…');
  let olts, coleta;
  try {
    [olts, coleta] = await Promise.all([listar('OltsListar'), listar('ColetaOnusListar')]);
  } catch (e) {
    if (!(e instanceof SessaoEncerrada) && vez === aberta) aviso(estado, e.message, 'erro');
    return;
  }
  if (vez !== aberta) return;
  aviso(estado, '');
  const porOlt = new Map();
  for (const o of olts) porOlt.set(o.ID, { olt: o, onus: [], data: null });
  for (const c of coleta) {
    const g = porOlt.get(c.ID_OLT);
    if (!g) continue;
    g.onus.push(c);
    g.data = c.DATA_COLETA || g.data;
  }
  const grupos = [...porOlt.values()];
  let escolhida = (grupos.find((g) => g.onus.length) || grupos[0] || {}).olt;

  const desenhar = () => {
    const l = limiar();
    lista.replaceChildren(tabela([
      { titulo: 'OLT', valor: (g) => g.olt.NOME },
      { titulo: 'Endereço', valor: (g) => g.olt.ANM2K_OLT_IP2, classe: 'opcional' },
      { titulo: 'Online', valor: (g) => String(g.onus.filter(online).length), classe: 'num' },
      { titulo: 'Offline', valor: (g) => String(g.onus.filter((o) => !online(o)).length), classe: 'num' },
      { titulo: 'Sinal fraco', valor: (g) => String(g.onus.filter((o) => comNivel(o) && o.SINAL < l).length), classe: 'num' },
      { titulo: 'Última coleta', valor: (g) => (g.onus.length ? dataHora(g.data) : 'sem coleta'), classe: 'data' },
      { titulo: '', valor: (g) => el('button', {
          type: 'button', class: g.olt === escolhida ? 'secundario ativo' : 'secundario', 'data-olt': g.olt.ID,
          onclick: () => { escolhida = g.olt; desenhar(); },
        }, 'Detalhes') },
    ], grupos, { vazio: 'Nenhuma OLT visível para esta conta.', id: 'tabela-olts' }));
    const g = grupos.find((x) => x.olt === escolhida);
    if (g) mostrarDetalhe(detalhe, g, l, vez);
    else detalhe.replaceChildren();
  };
  area.querySelector('#form-limiar').addEventListener('submit', (e) => {
    e.preventDefault();
    const v = parseFloat(campoLimiar.value);
    if (!isFinite(v)) return aviso(estado, 'Informe o limiar em dBm, por exemplo -27.', 'erro');
    localStorage.setItem(GUARDA_LIMIAR, String(v));
    aviso(estado, '');
    desenhar();
  });
  desenhar();
}

export function fechar() {
  aberta++;
  if (grafico) { grafico.destroy(); grafico = null; }
}

// Levels in whole-dBm bins, from the lowest to the highest level seen.
export function distribuicao(niveis) {
  if (!niveis.length) return { rotulos: [], contagens: [], inicios: [] };
  const menor = Math.floor(Math.min(...niveis)), maior = Math.floor(Math.max(...niveis));
  const inicios = [];
  for (let b = menor; b <= maior; b++) inicios.push(b);
  const contagens = inicios.map(() => 0);
  for (const n of niveis) contagens[Math.floor(n) - menor]++;
  return { rotulos: inicios.map((b) => `${b} a ${b + 1}`), contagens, inicios };
}

async function mostrarDetalhe(alvo, g, l, vez) {
  if (grafico) { grafico.destroy(); grafico = null; }
  const niveis = g.onus.filter(comNivel).map((o) => o.SINAL);
  const fracas = g.onus.filter((o) => comNivel(o) && o.SINAL < l).sort((a, b) => a.SINAL - b.SINAL);
  const canvas = el('canvas', { id: 'grafico-niveis', role: 'img', 'aria-label': 'Distribuição dos níveis ópticos recebidos' });
  const posicoes = new Map();  // serial -> ONU of the management system (position, name)
  const avisoPosicoes = el('p', { class: 'aviso', id: 'posicoes-aviso' });
  const listaFracas = el('div', { id: 'lista-fracas' });
  const desenharFracas = () => listaFracas.replaceChildren(tabela([
    { titulo: 'Serial', valor: (o) => o.SERIAL },
    { titulo: 'Posição', valor: (o) => {
        const p = posicoes.get(o.SERIAL);
        return p ? `slot ${p.SLOT} / PON ${p.PON} / ONU ${p.NUMERO}` : `índice SNMP ${o.OID}`;
      } },
    { titulo: 'Nome', valor: (o) => (posicoes.get(o.SERIAL) || {}).NOME || '', classe: 'opcional' },
    { titulo: 'Sinal', valor: (o) => dbm(o.SINAL), classe: 'num fraco' },
    { titulo: '', valor: (o) => el('a', { href: '#/onu/' + encodeURIComponent(o.SERIAL) }, 'Abrir ONU') },
  ], fracas, { vazio: `Nenhuma ONU online abaixo de ${String(l).replace('.', ',')} dBm.`, id: 'tabela-fracas' }));

  alvo.replaceChildren(
    el('h3', {}, 'Níveis ópticos de ', el('span', { id: 'olt-escolhida' }, g.olt.NOME)),
    el('p', { class: 'nota' }, `${niveis.length} ONUs online com nível coletado; em vermelho, as faixas abaixo de ${String(l).replace('.', ',')} dBm.`),
    el('div', { class: 'grafico' }, canvas),
    el('h3', {}, `ONUs com sinal fraco (abaixo de ${String(l).replace('.', ',')} dBm): `, el('span', { id: 'total-fracas' }, String(fracas.length))),
    avisoPosicoes, listaFracas);
  const d = distribuicao(niveis);
  if (globalThis.Chart) {
    grafico = new globalThis.Chart(canvas, {
      type: 'bar',
      data: {
        labels: d.rotulos,
        datasets: [{
          label: 'ONUs',
          data: d.contagens,
          backgroundColor: d.inicios.map((b) => (b + 1 <= l ? '#c0392b' : b < l ? '#e67e22' : '#2e8b57')),
        }],
      },
      options: {
        animation: false, responsive: true, maintainAspectRatio: false,
        plugins: { legend: { display: false } },
        scales: {
          x: { title: { display: true, text: 'Nível recebido (dBm)' } },
          y: { beginAtZero: true, ticks: { precision: 0 }, title: { display: true, text: 'ONUs' } },
        },
      },
    });
  }
  desenharFracas();
  // Positions come from the management system's ONU list of this OLT, when it answers.
  if (!fracas.length || !g.olt.ANM2K_OLT_ID) return;
  aviso(avisoPosicoes, 'Buscando posições no sistema de gerência…');
  try {
    const onus = await listar('ListarONUs2', g.olt.ID_SERVIDOR, String(g.olt.ANM2K_OLT_ID), 0, 0);
    if (vez !== aberta) return;
    for (const o of onus) if (o.MAC) posicoes.set(o.MAC, o);
    aviso(avisoPosicoes, '');
    desenharFracas();
  } catch (e) {
    if (vez === aberta && !(e instanceof SessaoEncerrada)) aviso(avisoPosicoes, 'Posições indisponíveis: ' + e.message, 'erro');
  }
}
