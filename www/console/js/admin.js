// Administration: users (create, edit, change password, delete), their OLT grants with the API
// key of each, and their router grants. Stored passwords and keys are never shown: a new API
// key is shown once, when it is made here.
import { el, tabela, aviso, confirmar } from './dom.js';
import { chamar, listar, SessaoEncerrada } from './api.js';

let aberta = 0;

function novaChaveApi() {
  const letras = 'ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789';
  const bytes = crypto.getRandomValues(new Uint8Array(32));
  return Array.from(bytes, (b) => letras[b % letras.length]).join('');
}

export function abrir(area, s) {
  const vez = ++aberta;
  if (!s.admin) {
    area.append(el('h2', {}, 'Administração'), el('p', { class: 'aviso erro', id: 'admin-restrito' }, 'Acesso restrito a administradores.'));
    return;
  }
  const estado = el('p', { class: 'aviso', id: 'admin-aviso', role: 'status' });
  const usuarios = el('div', { id: 'admin-usuarios' });
  const formUsuario = el('div', { id: 'admin-form-usuario' });
  const concessoes = el('div', { id: 'admin-concessoes' });
  area.append(el('div', { class: 'cabecalho-secao' }, el('h2', {}, 'Administração')), estado,
    el('h3', {}, 'Usuários'), formUsuario, usuarios, concessoes);
  let escolhido = null;  // the user whose grants are shown

  const erro = (e) => { if (vez === aberta && !(e instanceof SessaoEncerrada)) aviso(estado, e.message, 'erro'); };
  const feito = (texto) => aviso(estado, texto, 'ok');

  // One form for a new user, an edit (name, login, administrator) and a new password.
  const mostrarForm = (modo, u) => {
    const nome = el('input', { id: 'usuario-nome-campo', required: true, maxlength: 100, valor: u ? u.NOME : '' });
    const login = el('input', { id: 'usuario-login', required: true, maxlength: 60, autocomplete: 'off', valor: u ? u.LOGIN : '' });
    const senha = el('input', { id: 'usuario-senha', type: 'password', autocomplete: 'new-password', required: modo !== 'editar' });
    const adm = el('input', { id: 'usuario-admin', type: 'checkbox', checked: u ? u.ADMINISTRADOR === 1 : false });
    const titulo = { novo: 'Novo usuário', editar: 'Editar usuário', senha: 'Nova senha' }[modo];
    const campos = modo === 'senha'
      ? [el('p', {}, 'Usuário: ', el('strong', {}, u.LOGIN)), el('label', { for: 'usuario-senha' }, 'Nova senha'), senha]
      : [el('label', { for: 'usuario-nome-campo' }, 'Nome'), nome, el('label', { for: 'usuario-login' }, 'Login'), login,
        modo === 'novo' ? [el('label', { for: 'usuario-senha' }, 'Senha'), senha] : null,
        el('label', { class: 'marcar' }, adm, ' Administrador')];
    const form = el('form', { class: 'formulario', id: 'form-usuario' }, el('h4', {}, titulo), campos,
      el('div', { class: 'acoes' },
        el('button', { type: 'submit', id: 'salvar-usuario' }, 'Salvar'),
        el('button', { type: 'button', class: 'secundario', onclick: () => formUsuario.replaceChildren(botaoNovo()) }, 'Cancelar')));
    form.addEventListener('submit', async (e) => {
      e.preventDefault();
      try {
        if (modo === 'novo') {
          const [msg, , ok] = await chamar('UsuariosIncluir', nome.value.trim(), login.value.trim(), senha.value, adm.checked);
          if (!ok) return aviso(estado, msg || 'Não foi possível incluir o usuário.', 'erro');
          feito(`Usuário ${login.value.trim()} incluído.`);
        } else {
          // an empty password keeps the stored one
          const dados = modo === 'senha' ? [u.NOME, u.LOGIN, senha.value, u.ADMINISTRADOR === 1]
            : [nome.value.trim(), login.value.trim(), '', adm.checked];
          if (modo === 'senha' && !senha.value) return aviso(estado, 'Informe a nova senha.', 'erro');
          const [msg, ok] = await chamar('UsuariosEditar', u.ID, ...dados);
          if (!ok) return aviso(estado, msg || 'Não foi possível salvar.', 'erro');
          feito(modo === 'senha' ? `Senha de ${u.LOGIN} alterada; as sessões abertas dele foram encerradas.` : `Usuário ${dados[1]} salvo.`);
        }
        formUsuario.replaceChildren(botaoNovo());
        carregar();
      } catch (x) { erro(x); }
    });
    formUsuario.replaceChildren(form);
    (modo === 'senha' ? senha : nome).focus();
  };
  const botaoNovo = () => el('button', { type: 'button', id: 'novo-usuario', onclick: () => mostrarForm('novo') }, 'Novo usuário');
  formUsuario.append(botaoNovo());

  const carregar = async () => {
    try {
      const [lista, olts, mikrotiks, gOlts, gMk] = await Promise.all([listar('Usuarios'), listar('OltsListar'), listar('MikrotikListar'),
        listar('UsuariosOltsListar'), listar('UsuariosMikrotiksListar')]);
      if (vez !== aberta) return;
      if (!escolhido || !lista.some((u) => u.ID === escolhido)) escolhido = lista.length ? lista[0].ID : null;
      usuarios.replaceChildren(tabela([
        { titulo: 'Nome', valor: (u) => u.NOME },
        { titulo: 'Login', valor: (u) => u.LOGIN },
        { titulo: 'Admin', valor: (u) => (u.ADMINISTRADOR === 1 ? 'sim' : 'não') },
        { titulo: '', classe: 'botoes', valor: (u) => el('span', { class: 'acoes' },
            el('button', { type: 'button', class: u.ID === escolhido ? 'secundario ativo' : 'secundario', 'data-acao': 'concessoes', 'data-login': u.LOGIN,
              onclick: () => { escolhido = u.ID; carregar(); } }, 'Concessões'),
            el('button', { type: 'button', class: 'secundario', 'data-acao': 'editar', 'data-login': u.LOGIN, onclick: () => mostrarForm('editar', u) }, 'Editar'),
            el('button', { type: 'button', class: 'secundario', 'data-acao': 'senha', 'data-login': u.LOGIN, onclick: () => mostrarForm('senha', u) }, 'Senha'),
            el('button', { type: 'button', class: 'perigo', 'data-acao': 'excluir', 'data-login': u.LOGIN, onclick: async () => {
              if (!(await confirmar('Excluir usuário', `Excluir o usuário ${u.LOGIN} (${u.NOME}) e todas as concessões dele?`, 'Excluir'))) return;
              try {
                const [msg, ok] = await chamar('UsuariosExcluir', u.ID);
                if (!ok) return aviso(estado, msg || 'Não foi possível excluir.', 'erro');
                feito(`Usuário ${u.LOGIN} excluído.`);
                carregar();
              } catch (x) { erro(x); }
            } }, 'Excluir')) },
      ], lista, { id: 'tabela-usuarios' }));
      mostrarConcessoes(lista.find((u) => u.ID === escolhido), olts, mikrotiks, gOlts, gMk);
    } catch (x) { erro(x); }
  };

  const mostrarConcessoes = (u, olts, mikrotiks, gOlts, gMk) => {
    if (!u) return concessoes.replaceChildren();
    const executar = async (promessa, texto) => {
      try {
        const r = await promessa;
        const ok = r[r.length - 1];
        if (ok === false) return aviso(estado, (typeof r[0] === 'string' && r[0]) || 'A operação não foi feita.', 'erro');
        feito(texto);
        carregar();
      } catch (x) { erro(x); }
    };
    const minhasOlts = gOlts.filter((g) => g.ID_USUARIO === u.ID);
    const meusMk = gMk.filter((g) => g.ID_USUARIO === u.ID);
    // a choice of what the user does not hold yet (an empty list says so)
    const escolha = (id, itens, vazio) => el('select', { id, disabled: !itens.length },
      itens.length ? itens.map((x) => el('option', { value: String(x.ID) }, x.NOME)) : el('option', { value: '' }, vazio));
    const oltNova = escolha('concessao-olt', olts.filter((o) => !minhasOlts.some((g) => g.ID_OLT === o.ID)), 'nenhuma OLT a conceder');
    const mkNovo = escolha('concessao-mikrotik', mikrotiks.filter((m) => !meusMk.some((g) => g.ID_MIKROTIK === m.ID)),
      'nenhum roteador a conceder');
    const chaveNova = el('p', { class: 'aviso', id: 'chave-nova', hidden: true });  // a key made here, shown once
    concessoes.replaceChildren(
      el('h3', {}, 'Concessões de OLT de ', el('span', { id: 'concessoes-de' }, u.LOGIN)),
      chaveNova,
      tabela([
        { titulo: 'OLT', valor: (g) => g.OLT || `OLT ${g.ID_OLT}` },
        { titulo: 'Servidor', valor: (g) => g.SERVIDOR || '', classe: 'opcional' },
        { titulo: 'Chave de API', valor: (g) => (g.API_KEY ? 'definida' : '—') },
        { titulo: '', classe: 'botoes', valor: (g) => el('span', { class: 'acoes' },
            el('button', { type: 'button', class: 'secundario', 'data-acao': 'gerar-chave', onclick: async () => {
              if (g.API_KEY && !(await confirmar('Nova chave de API', `A chave atual da concessão ${g.OLT} deixará de funcionar. Gerar outra?`, 'Gerar'))) return;
              const k = novaChaveApi();
              try {
                const [ok] = await chamar('UsuariosOltsConfigurarApiKey', g.ID, k);
                if (!ok) return aviso(estado, 'A chave não foi gravada.', 'erro');
                await carregar();
                // shown once, so it can be handed over; the console never reads it back
                aviso(document.getElementById('chave-nova'), `Nova chave de API da concessão ${g.OLT} (anote agora, ela não será mostrada de novo): ${k}`, 'ok');
              } catch (x) { erro(x); }
            } }, 'Gerar chave'),
            g.API_KEY ? el('button', { type: 'button', class: 'secundario', 'data-acao': 'remover-chave', onclick: async () => {
              if (!(await confirmar('Remover chave de API', `Remover a chave de API da concessão ${g.OLT} de ${u.LOGIN}?`, 'Remover'))) return;
              executar(chamar('UsuariosOltsConfigurarApiKey', g.ID, ''), 'Chave de API removida.');
            } }, 'Remover chave') : null,
            el('button', { type: 'button', class: 'perigo', 'data-acao': 'remover-concessao', onclick: async () => {
              if (!(await confirmar('Remover concessão', `Remover a OLT ${g.OLT} de ${u.LOGIN}?`, 'Remover'))) return;
              executar(chamar('UsuariosOltExcluir', g.ID), 'Concessão removida.');
            } }, 'Remover')) },
      ], minhasOlts, { vazio: 'Nenhuma OLT concedida.', id: 'tabela-concessoes-olt' }),
      el('form', { class: 'em-linha', id: 'form-concessao-olt', onsubmit: (e) => {
        e.preventDefault();
        if (!oltNova.value) return;
        executar(chamar('UsuariosoOltIncluir', u.ID, Number(oltNova.value)), 'OLT concedida.');
      } }, el('label', { for: 'concessao-olt' }, 'Conceder OLT'), oltNova, el('button', { type: 'submit', id: 'adicionar-concessao-olt' }, 'Adicionar')),
      el('h3', {}, 'Concessões de roteador de ', u.LOGIN),
      tabela([
        { titulo: 'Roteador', valor: (g) => g.MIKROTIK || `Roteador ${g.ID_MIKROTIK}` },
        { titulo: '', classe: 'botoes', valor: (g) => el('button', { type: 'button', class: 'perigo', onclick: async () => {
            if (!(await confirmar('Remover concessão', `Remover o roteador ${g.MIKROTIK} de ${u.LOGIN}?`, 'Remover'))) return;
            executar(chamar('UsuariosMikrotikExcluir', u.ID, g.ID_MIKROTIK), 'Concessão de roteador removida.');
          } }, 'Remover') },
      ], meusMk, { vazio: 'Nenhum roteador concedido.', id: 'tabela-concessoes-mikrotik' }),
      el('form', { class: 'em-linha', id: 'form-concessao-mikrotik', onsubmit: (e) => {
        e.preventDefault();
        if (!mkNovo.value) return;
        executar(chamar('UsuariosMikrotikIncluir', u.ID, Number(mkNovo.value)), 'Roteador concedido.');
      } }, el('label', { for: 'concessao-mikrotik' }, 'Conceder roteador'), mkNovo, el('button', { type: 'submit' }, 'Adicionar')));
  };
  carregar();
}

export function fechar() { aberta++; }
