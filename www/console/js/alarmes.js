// Alarms: the current alarms of a management server (with the level filter) and the totals per
// OLT and grade, kept up to date by the AlarmesTotais broadcast.
import { el, tabela, aviso, dataHora } from './dom.js';
import { listar, tratar, SessaoEncerrada } from './api.js';

const GRAUS = [50, 55, 60, 70];
let ultimosTotais = null;  // { linhas, hora }: the latest broadcast, kept while signed in
let aoReceber = null;      // the open page's redraw
let aberta = 0;

tratar('AlarmesTotais', (m) => {
  if (!Array.isArray(m.conteudo)) return;
  ultimosTotais = { linhas: m.conteudo, hora: new Date() };
  if (aoReceber) aoReceber();
});

export async function abrir(area) {
  const vez = ++aberta;
  const estado = el('p', { class: 'aviso', id: 'alarmes-aviso', role: 'status' });
  const servidor = el('select', { id: 'alarmes-servidor' });
  const nivel = el('select', { id: 'alarmes-nivel' },
    el('option', { value: '0' }, 'Todos os graus'), GRAUS.map((g) => el('option', { value: String(g) }, 'Grau ' + g)));
  const form = el('form', { class: 'em-linha', id: 'form-alarmes' },
    el('label', { for: 'alarmes-servidor' }, 'Servidor de gerência'), servidor,
    el('label', { for: 'alarmes-nivel' }, 'Grau'), nivel,
    el('button', { type: 'submit', id: 'listar-alarmes' }, 'Listar'));
  const totais = el('div', { id: 'alarmes-totais' });
  const horaTotais = el('span', { id: 'alarmes-totais-hora', class: 'nota' });
  const lista = el('div', { id: 'alarmes-lista' });
  area.append(
    el('div', { class: 'cabecalho-secao' }, el('h2', {}, 'Alarmes')),
    el('h3', {}, 'Totais por OLT e grau, ao vivo ', horaTotais), totais,
    el('h3', {}, 'Alarmes atuais'), form, estado, lista);

  let olts = [], servidores = [], tipos = [];
  let semTipos = '';  // without the dictionary the alarms still list, by code
  try {
    [olts, servidores, tipos] = await Promise.all([listar('OltsListar'), listar('Anm2kListar'),
      listar('AlarmesTiposListaPesquisa').catch((e) => { semTipos = e.message; return []; })]);
  } catch (e) {
    if (vez === aberta && !(e instanceof SessaoEncerrada)) aviso(estado, e.message, 'erro');
    return;
  }
  if (vez !== aberta) return;
  servidor.replaceChildren(...servidores.map((s) => el('option', { value: String(s.ID) }, s.NOME)));
  // an OLT of the broadcast by its management server and its id there
  const nomeOlt = new Map(olts.map((o) => [`${o.ID_SERVIDOR}:${o.ANM2K_OLT_ID}`, o.NOME]));
  const nomeServidor = new Map(servidores.map((s) => [s.ID, s.NOME]));

  const desenharTotais = () => {
    if (vez !== aberta) return;
    if (!ultimosTotais) {
      totais.replaceChildren(el('p', { class: 'nota', id: 'totais-espera' }, 'Aguardando os totais do servidor (chegam a cada 5 segundos)…'));
      return;
    }
    // the broadcast reaches every listener: this page shows the OLTs this account may see
    const porOlt = new Map();
    for (const t of ultimosTotais.linhas) {
      const chave = `${t.idservidor}:${t.idolt}`;
      if (!nomeOlt.has(chave)) continue;
      if (!porOlt.has(chave)) porOlt.set(chave, { servidor: t.idservidor, olt: nomeOlt.get(chave), graus: {}, total: 0 });
      const g = porOlt.get(chave);
      g.graus[t.alarmgrade] = (g.graus[t.alarmgrade] || 0) + t.total;
      g.total += t.total;
    }
    const linhasTotais = [...porOlt.values()].sort((a, b) => b.total - a.total);
    horaTotais.textContent = '(atualizado às ' + ultimosTotais.hora.toLocaleTimeString('pt-BR') + ')';
    totais.replaceChildren(tabela([
      { titulo: 'OLT', valor: (l) => l.olt },
      { titulo: 'Servidor', valor: (l) => nomeServidor.get(l.servidor) || String(l.servidor), classe: 'opcional' },
      ...GRAUS.map((g) => ({ titulo: 'Grau ' + g, valor: (l) => String(l.graus[g] || 0), classe: 'num' })),
      { titulo: 'Total', valor: (l) => String(l.total), classe: 'num forte' },
    ], linhasTotais, { vazio: 'Nenhum alarme nas OLTs desta conta.', id: 'tabela-totais' }));
  };
  aoReceber = desenharTotais;
  desenharTotais();

  const tipoDe = (a) => {
    const t = tipos.find((x) => x.CODIGO_ALARME === a.ALARMTYPE && x.TIPO_SERVIDOR === a.TIPO_SERVIDOR);
    if (!t) return String(a.ALARMTYPE ?? '');
    return (t.USAR_TIPO_ORIGINAL === 1 ? t.TIPO_ORIGINAL : t.TIPO_TRADUZIDO) || t.TIPO_ORIGINAL || String(a.ALARMTYPE);
  };
  const listarAlarmes = async () => {
    if (!servidor.value) return aviso(estado, 'Nenhum servidor de gerência visível para esta conta.', 'erro');
    aviso(estado, 'Consultando o servidor de gerência…');
    try {
      const l = await listar('ListarAlarmes', Number(servidor.value), Number(nivel.value));
      if (vez !== aberta) return;
      aviso(estado, `${l.length} alarme(s).` + (semTipos ? ` Nomes dos tipos indisponíveis: ${semTipos}` : ''));
      lista.replaceChildren(tabela([
        { titulo: 'Início', valor: (a) => dataHora(a.BEGINTIME), classe: 'data' },
        { titulo: 'OLT', valor: (a) => a.OLT || '' },
        { titulo: 'ONU', valor: (a) => a.NOME || '' },
        { titulo: 'Grau', valor: (a) => String(a.ALARMGRADE ?? ''), classe: 'num' },
        { titulo: 'Tipo', valor: tipoDe },
        { titulo: 'Informação', valor: (a) => a.ALARMINFO || '', classe: 'opcional' },
      ], l, { vazio: 'Nenhum alarme neste grau.', id: 'tabela-alarmes' }));
    } catch (e) {
      if (vez === aberta && !(e instanceof SessaoEncerrada)) aviso(estado, e.message, 'erro');
    }
  };
  form.addEventListener('submit', (e) => { e.preventDefault(); listarAlarmes(); });
  listarAlarmes();
}

export function fechar() {
  aberta++;
  aoReceber = null;
}
