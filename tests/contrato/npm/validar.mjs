// The served reference through @seriousme/openapi-schema-validator (the OpenAPI 3.1 schema):
// prints each error and exits 1 when the document does not validate.
//   node validar.mjs <openapi.json>
import { Validator } from '@seriousme/openapi-schema-validator';

const validador = new Validator();
const r = await validador.validate(process.argv[2]);
console.log('versão OpenAPI: ' + validador.version + '; válido: ' + r.valid);
if (!r.valid) {
    console.log(JSON.stringify(r.errors, null, 1));
    process.exit(1);
}
