// Reads an Access file with the npm package mdb-reader and prints its user
// tables as JSON: {password, tables: [{name, columns: [{name, type, size}], rows}]}.
// Usage: node read_with_mdb_reader.mjs NODE_MODULES FILE [PASSWORD]
import { readFileSync } from "fs";
import { join } from "path";
import { pathToFileURL } from "url";

const [modules, file, password] = process.argv.slice(2);
const { default: MDBReader } = await import(
    pathToFileURL(join(modules, "mdb-reader", "lib", "node", "index.js")).href);

const reader = new MDBReader(readFileSync(file), password === undefined ? {} : { password });
const tables = reader.getTableNames().map((name) => {
    const table = reader.getTable(name);
    const columns = table.getColumns();
    const rows = table.getData().map((row) => columns.map((column) => {
        const value = row[column.name];
        return value instanceof Date ? value.toISOString() : value;
    }));
    return { name, columns: columns.map(({ name, type, size }) => ({ name, type, size })), rows };
});
process.stdout.write(JSON.stringify({ password: reader.getPassword(), tables }));
