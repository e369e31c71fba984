// Three calls through a client made by openapi-fetch from the types openapi-typescript generated
// out of the served /api/openapi.json (./gerado/api.d.ts, written by the test before this file is
// compiled). Nothing here restates a method's shape: a result read at the wrong place or with the
// wrong type does not compile. Prints one JSON line with what the calls answered.
//   node cliente.js <base url> <login> <senha>
import createClient from 'openapi-fetch';
import type { paths } from './gerado/api.js';

const [base, login, senha] = process.argv.slice(2);
const api = createClient<paths>({ baseUrl: base });

async function main(): Promise<void> {
    const entrada = await api.POST('/datasnap/rest/TMetodosFH/Login', { body: [login, senha] });
    if (!entrada.data) throw new Error('Login: ' + JSON.stringify(entrada.error));
    const [erro, chave, nome, id, aceito] = entrada.data.result;
    const teste = await api.POST('/datasnap/rest/TMetodosFH/TesteSimples', { body: [] });
    if (!teste.data) throw new Error('TesteSimples: ' + JSON.stringify(teste.error));
    const eco: string = teste.data.result[0];
    const olts = await api.POST('/datasnap/rest/TMetodosFH/OltsListar', { body: [chave] });
    if (!olts.data) throw new Error('OltsListar: ' + JSON.stringify(olts.error));
    const [erroOlts, conjunto] = olts.data.result;
    const tabela = conjunto?.datasets[0];
    // the declared table: its second column is NOME, a text cell (the generated type says so)
    const segunda: 'NOME' | undefined = tabela?.columns[1].name;
    const nomes: (string | null)[] = tabela ? tabela.rows.map((linha) => linha[1]) : [];
    const saida: { login: [string, string, string, number, boolean]; teste: string; olts: [string, string | undefined, string | undefined, (string | null)[]] } = {
        login: [erro, chave, nome, id, aceito],
        teste: eco,
        olts: [erroOlts, tabela?.name, segunda, nomes],
    };
    console.log(JSON.stringify(saida));
}

main().catch((e: unknown) => {
    console.error(e instanceof Error ? e.message : String(e));
    process.exit(1);
});
