// Building the page from data: every text that comes from the server (device, management
// database, another user) enters the document as text, never as markup.

// An element with its properties and children. `texto` sets textContent; `on<evento>` adds a
// listener; strings among the children become text nodes.
export function el(tag, props = {}, ...filhos) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(props || {})) {
    if (v === undefined || v === null || v === false) continue;
    if (k === 'class') e.className = v;
    else if (k === 'texto') e.textContent = String(v);
    else if (k.startsWith('on') && typeof v === 'function') e.addEventListener(k.slice(2), v);
    else if (k === 'valor') e.value = String(v);
    else if (v === true) e.setAttribute(k, '');
    else e.setAttribute(k, String(v));
  }
  anexar(e, filhos);
  return e;
}

export function anexar(pai, filhos) {
  for (const f of [filhos].flat(Infinity)) {
    if (f === null || f === undefined || f === false) continue;
    pai.append(f instanceof Node ? f : String(f));
  }
  return pai;
}

// The rows of the first table of a datasets answer as objects, column names in upper case (the
// system database answers upper case, the management databases lower case).
export function linhas(ds) {
  const d = ds && ds.datasets && ds.datasets[0];
  if (!d) return [];
  const nomes = d.columns.map((c) => String(c.name).toUpperCase());
  return d.rows.map((r) => Object.fromEntries(nomes.map((n, i) => [n, r[i]])));
}

// A table: colunas = [{titulo, valor(linha) -> text | Node, classe}]. On a phone each row becomes
// a small card, every cell under its column's title (data-rotulo, read by the style sheet).
export function tabela(colunas, dados, { vazio = 'Nenhum registro.', classe = '', id } = {}) {
  const t = el('table', { class: 'tabela empilhada ' + classe, id });
  t.append(el('thead', {}, el('tr', {}, colunas.map((c) => el('th', { class: c.classe, scope: 'col' }, c.titulo)))));
  const corpo = el('tbody');
  if (!dados.length) corpo.append(el('tr', {}, el('td', { colspan: colunas.length, class: 'vazio' }, vazio)));
  for (const linha of dados) {
    corpo.append(el('tr', {}, colunas.map((c) => {
      const v = c.valor(linha);
      return el('td', { class: c.classe, 'data-rotulo': c.titulo }, v === null || v === undefined ? '' : v);
    })));
  }
  t.append(corpo);
  return el('div', { class: 'rolagem' }, t);
}

// A status line: kind '' (information), 'erro' or 'ok'.
export function aviso(alvo, texto, tipo = '') {
  alvo.className = 'aviso ' + tipo;
  alvo.textContent = texto || '';
  alvo.hidden = !texto;
}

// A date-time of the wire ("yyyy-mm-ddThh:nn:ss.zzz", local time) as the operators read it.
export function dataHora(v) {
  if (!v || typeof v !== 'string' || v.startsWith('1899-12-30')) return '—';
  const m = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2})/.exec(v);
  return m ? `${m[3]}/${m[2]}/${m[1]} ${m[4]}:${m[5]}:${m[6]}` : v;
}

export function dbm(v) {
  return typeof v === 'number' && isFinite(v) ? v.toFixed(2).replace('.', ',') + ' dBm' : '—';
}

// A confirmation that names what it acts on; answers true only for the action's own button.
export function confirmar(titulo, texto, rotulo) {
  return new Promise((resolver) => {
    const d = el('dialog', { class: 'confirmacao', id: 'confirmacao' });
    const fechar = (r) => { d.close(); d.remove(); resolver(r); };
    d.append(
      el('h3', {}, titulo),
      el('p', { id: 'confirmacao-texto' }, texto),
      el('div', { class: 'acoes' },
        el('button', { type: 'button', class: 'secundario', id: 'confirmacao-cancelar', onclick: () => fechar(false) }, 'Cancelar'),
        el('button', { type: 'button', class: 'perigo', id: 'confirmacao-confirmar', onclick: () => fechar(true) }, rotulo)));
    d.addEventListener('cancel', (e) => { e.preventDefault(); fechar(false); });
    document.body.append(d);
    d.showModal();
  });
}
