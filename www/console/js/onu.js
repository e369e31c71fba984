// One ONU found by its serial: where it is, its levels and last on/off times, its alarms, its
// Wi-Fi networks; its state followed live through the ONU state channel while the page is open;
// the actions that change it, each behind a confirmation that names the ONU.
import { el, tabela, aviso, dataHora, dbm, confirmar } from './dom.js';
import { chamar, listar, idOuvinte, ouvinteAberto, tratar, SessaoEncerrada } from './api.js';

let aberta = 0;
let canalAtual = null;  // Sessao of the state channel this page follows; other channels are cancelled

// Every message of the ONU state channel comes here: the open page's updates its badge, any
// other (a page left, an earlier search) is told to stop.
tratar('OnuStatus', (m) => {
  if (!canalAtual || m.sessao !== canalAtual.sessao) return 'cancelar';
  if (m.objeto === 'StatusOnu') canalAtual.mostrar(m.conteudo === 'True');
  return true;
});

// The grants (uoID) this account may use, by OLT: an administrator's are every grant, anyone
// else's his own.
async function concessoes(s) {
  const porOlt = new Map();
  if (s.admin) {
    for (const g of await listar('UsuariosOltsListar')) if (!porOlt.has(g.ID_OLT)) porOlt.set(g.ID_OLT, g.ID);
    return porOlt;
  }
  for (const srv of await listar('UsuarioAnm2kAutorizados', s.id)) {
    for (const g of await listar('UsuarioOltsAutorizadas', srv.ID_SERVIDOR, s.id)) if (!porOlt.has(g.ID_OLT)) porOlt.set(g.ID_OLT, g.ID);
  }
  return porOlt;
}

export function abrir(area, s, serialInicial) {
  const vez = ++aberta;
  const campo = el('input', { id: 'serial', name: 'serial', required: true, maxlength: 60, placeholder: 'ex.: FHTT00010001',
    autocomplete: 'off', spellcheck: 'false', valor: serialInicial || '' });
  const estado = el('p', { class: 'aviso', id: 'onu-aviso', role: 'status' });
  const resultado = el('div', { id: 'onu-resultado' });
  const form = el('form', { class: 'em-linha', id: 'form-onu' },
    el('label', { for: 'serial' }, 'Serial da ONU'), campo, el('button', { type: 'submit', id: 'buscar-onu' }, 'Buscar'));
  area.append(el('div', { class: 'cabecalho-secao' }, el('h2', {}, 'ONU'), form), estado, resultado);
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    const serial = campo.value.trim();
    if (location.hash !== '#/onu/' + encodeURIComponent(serial)) location.hash = '#/onu/' + encodeURIComponent(serial);
    else buscar(serial, s, estado, resultado, vez);
  });
  if (serialInicial) buscar(serialInicial, s, estado, resultado, vez);
}

export function fechar() {
  aberta++;
  canalAtual = null;  // the channel's next message is answered "cancelar"
}

async function buscar(serial, s, estado, resultado, vez) {
  canalAtual = null;
  resultado.replaceChildren();
  aviso(estado, 'Procurando a ONU ' + serial + '…');
  const atual = () => vez === aberta;
  try {
    const [olts, coleta, porOlt] = await Promise.all([listar('OltsListar'), listar('ColetaOnusListar'), concessoes(s)]);
    if (!atual()) return;
    const alvo = serial.toUpperCase();
    const coletada = coleta.find((c) => String(c.SERIAL).toUpperCase() === alvo);
    // the OLT the collector saw it on first, then every other OLT this account reaches
    const ordem = olts.filter((o) => porOlt.has(o.ID));
    if (coletada) ordem.sort((a, b) => (b.ID === coletada.ID_OLT) - (a.ID === coletada.ID_OLT));
    let achada = null;
    for (const olt of ordem) {
      aviso(estado, `Procurando ${serial} na OLT ${olt.NOME}…`);
      const [slot, pon, numero, modelo, erro, ok] = await chamar('DadosOnuBySerial', serial, porOlt.get(olt.ID));
      if (!atual()) return;
      if (ok) { achada = { serial, olt, uo: porOlt.get(olt.ID), slot, pon, numero, modelo, erro }; break; }
    }
    if (!achada) return aviso(estado, `ONU ${serial} não encontrada nas OLTs desta conta.`, 'erro');
    achada.coletada = coleta.find((c) => String(c.SERIAL).toUpperCase() === alvo && c.ID_OLT === achada.olt.ID) || null;
    aviso(estado, '');
    mostrar(achada, resultado, atual);
  } catch (e) {
    if (atual() && !(e instanceof SessaoEncerrada)) aviso(estado, e.message, 'erro');
  }
}

function nomeDaOnu(o) {
  return `ONU ${o.serial} (OLT ${o.olt.NOME}, slot ${o.slot}, PON ${o.pon}, ONU ${o.numero})`;
}

function campoValor(rotulo, id, valor) {
  return [el('dt', {}, rotulo), el('dd', { id }, valor)];
}

function mostrar(o, alvo, atual) {
  const badge = el('span', { id: 'onu-estado', class: 'estado' });
  const desde = el('span', { id: 'onu-estado-hora', class: 'nota' });
  const mostrarEstado = (ligada, origem) => {
    badge.textContent = ligada ? 'Online' : 'Offline';
    badge.className = 'estado ' + (ligada ? 'online' : 'offline');
    desde.textContent = origem;
  };
  if (o.coletada) mostrarEstado(o.coletada.ONLINE === 1, ' (última coleta)');
  else { badge.textContent = 'aguardando…'; }

  const niveis = el('dl', { class: 'valores', id: 'onu-niveis' },
    campoValor('Recepção na ONU', 'onu-rx', '…'), campoValor('Recepção na OLT', 'onu-rx-olt', '…'),
    campoValor('Temperatura', 'onu-temperatura', '…'),
    campoValor('Nível coletado (SNMP)', 'onu-sinal-coletado', o.coletada ? dbm(o.coletada.SINAL) : '—'));
  const ultimas = el('dl', { class: 'valores', id: 'onu-ultimas' },
    campoValor('Última vez online', 'onu-last-on', '…'), campoValor('Última vez offline', 'onu-last-off', '…'));
  const avisoAcoes = el('p', { class: 'aviso', id: 'acoes-aviso', role: 'status' });
  const acao = (id, rotulo, metodo, pergunta) => el('button', {
    type: 'button', id, class: 'perigo', onclick: async (e) => {
      if (!(await confirmar(rotulo, pergunta, rotulo))) return aviso(avisoAcoes, 'Ação cancelada.');
      e.target.disabled = true;
      aviso(avisoAcoes, `${rotulo}: enviando…`);
      try {
        const [erro, ok] = await chamar(metodo, o.uo, o.slot, o.pon, o.serial);
        aviso(avisoAcoes, ok ? `${rotulo}: comando aceito pelo sistema de gerência.` : `${rotulo}: ${erro || 'falhou'}`, ok ? 'ok' : 'erro');
      } catch (x) {
        if (!(x instanceof SessaoEncerrada)) aviso(avisoAcoes, x.message, 'erro');
      } finally { e.target.disabled = false; }
    } }, rotulo);

  const alarmesAtuais = el('div', { id: 'onu-alarmes' }, el('p', { class: 'nota' }, 'Carregando…'));
  const historico = el('div', { id: 'onu-historico' }, el('p', { class: 'nota' }, 'Carregando…'));
  const wifi = el('div', { id: 'onu-wifi' }, el('p', { class: 'nota' }, 'Carregando…'));
  alvo.replaceChildren(
    el('div', { class: 'cartoes' },
      el('div', { class: 'cartao' }, el('h3', {}, 'Identificação'),
        el('dl', { class: 'valores', id: 'onu-identificacao' },
          campoValor('Serial', 'onu-serial', o.serial), campoValor('OLT', 'onu-olt', o.olt.NOME),
          campoValor('Slot', 'onu-slot', String(o.slot)), campoValor('PON', 'onu-pon', String(o.pon)),
          campoValor('ONU', 'onu-numero', String(o.numero)), campoValor('Modelo', 'onu-modelo', o.modelo || '—'),
          [el('dt', {}, 'Estado'), el('dd', {}, badge, desde)])),
      el('div', { class: 'cartao' }, el('h3', {}, 'Níveis ópticos'), niveis),
      el('div', { class: 'cartao' }, el('h3', {}, 'Conexões'), ultimas),
      el('div', { class: 'cartao' }, el('h3', {}, 'Ações'),
        el('div', { class: 'acoes' },
          acao('reiniciar-onu', 'Reiniciar ONU', 'TL1RebootONU', `Reiniciar a ${nomeDaOnu(o)}? O cliente fica sem serviço até ela voltar.`),
          acao('restaurar-onu', 'Restaurar padrão de fábrica', 'TL1ResetaFabricaONU',
            `Restaurar o padrão de fábrica da ${nomeDaOnu(o)}? Todas as configurações da ONU serão apagadas.`)),
        avisoAcoes)),
    el('h3', {}, 'Alarmes atuais'), alarmesAtuais,
    el('h3', {}, 'Histórico de alarmes'), historico,
    el('h3', {}, 'Redes Wi-Fi'), wifi);

  const definir = (id, v) => { const x = document.getElementById(id); if (x && atual()) x.textContent = v; };
  const falha = (destino, e) => {
    if (e instanceof SessaoEncerrada || !atual()) return;
    destino.replaceChildren(el('p', { class: 'aviso erro' }, e.message));
  };
  // the OLT writes "-19.34 dbm": shown as the console writes its own measures
  const medida = (v) => String(v).replace(/(\d)\.(\d)/g, '$1,$2').replace(/ dbm$/i, ' dBm');
  chamar('CliOnuNivelSinal', o.uo, o.slot, o.pon, o.numero).then(([rx, rxOlt, temp, erro, ok]) => {
    if (!ok) return ['onu-rx', 'onu-rx-olt', 'onu-temperatura'].forEach((id) => definir(id, erro || 'indisponível'));
    definir('onu-rx', medida(rx)); definir('onu-rx-olt', medida(rxOlt)); definir('onu-temperatura', medida(temp));
  }).catch((e) => falha(niveis, e));
  chamar('CliOnuLastOnOff', o.uo, o.slot, o.pon, o.numero).then(([on, off, erro, ok]) => {
    definir('onu-last-on', ok ? dataHora(on) : erro || 'indisponível');
    definir('onu-last-off', ok ? dataHora(off) : erro || 'indisponível');
  }).catch((e) => falha(ultimas, e));
  const colunasAlarme = [
    { titulo: 'Início', valor: (a) => dataHora(a.DATAINICIO), classe: 'data' },
    { titulo: 'Fim', valor: (a) => dataHora(a.DATAFIM), classe: 'data' },
    { titulo: 'Grau', valor: (a) => String(a.ALARMENIVEL ?? ''), classe: 'num' },
    { titulo: 'Código', valor: (a) => String(a.CODIGO ?? ''), classe: 'num opcional' },
    { titulo: 'Tipo', valor: (a) => a.TIPOPT || a.TIPOEN || '' },
  ];
  listar('AlarmesONUs', o.uo, 0, o.serial)
    .then((l) => atual() && alarmesAtuais.replaceChildren(tabela(colunasAlarme, l, { vazio: 'Nenhum alarme atual.', id: 'tabela-alarmes-onu' })))
    .catch((e) => falha(alarmesAtuais, e));
  listar('AlarmesONUs', o.uo, 1, o.serial)
    .then((l) => atual() && historico.replaceChildren(tabela(colunasAlarme, l, { vazio: 'Nenhum alarme no histórico.' })))
    .catch((e) => falha(historico, e));
  listar('TL1OnuWifiListar', o.uo, o.slot, o.pon, o.serial).then((l) => {
    if (!atual()) return;
    const nomes = l.length ? Object.keys(l[0]) : ['SSID'];
    wifi.replaceChildren(tabela(nomes.map((n) => ({ titulo: n, valor: (r) => (r[n] === null ? '' : String(r[n])) })), l,
      { vazio: 'Nenhuma rede Wi-Fi informada.', id: 'tabela-wifi' }));
  }).catch((e) => falha(wifi, e));

  // the live state: a channel of this page's own, answered until the page is left
  const canal = { sessao: 'onu-' + Date.now().toString(36), mostrar: (ligada) => atual() && mostrarEstado(ligada, ' (ao vivo, ' + new Date().toLocaleTimeString('pt-BR') + ')') };
  canalAtual = canal;
  ouvinteAberto()
    .then(() => chamar('CallBackStatusONU', o.uo, o.slot, o.pon, o.numero, o.serial, idOuvinte(), canal.sessao))
    .then(([erro, ok]) => { if (!ok && atual()) desde.textContent = ' (acompanhamento indisponível: ' + (erro || 'falhou') + ')'; })
    .catch((e) => { if (!(e instanceof SessaoEncerrada) && atual()) desde.textContent = ' (acompanhamento indisponível: ' + e.message + ')'; });
}
