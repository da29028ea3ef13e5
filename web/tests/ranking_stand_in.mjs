// A stand-in for the ranking a host keeps beside the page, for the browser
// tests: it answers the list of entries, each entry with its record, and
// takes entries as the ranking does, with the ranking's statuses, without
// replaying them. It keeps what it was sent, for the tests to look at, and
// answers an entry with the next rank on the board of replayed games, a
// record sent before (the same game, to this stand-in) with the entry it
// made (409), or anything with the words of `refusal` when a test sets them
// (422, as the ranking refuses a record its replay does not take).
import {Buffer} from 'node:buffer';

const kFolder = '/~hakoniwa/';

export class RankingStandIn {
  constructor() {
    this.entries = [];   // the entries taken, as the list gives them
    this.records = [];   // the record of each entry, as bytes
    this.lists = 0;      // the times the list was asked for
    this.refusal = null;  // words to refuse the next entries with
  }

  // Answers `request` when it is the ranking's; false when it is not.
  async answer(request, response, path) {
    const json = (status, body) => {
      response.writeHead(status, {'Content-Type': 'application/json', 'Cache-Control': 'no-store'});
      response.end(JSON.stringify(body));
    };
    if (path === `${kFolder}entries.json` && request.method === 'GET') {
      this.lists += 1;
      json(200, {entries: this.entries, next: null});
      return true;
    }
    const one = path.match(/^\/~hakoniwa\/entries\/([0-9]+)\.json$/);
    if (one && request.method === 'GET') {
      const at = Number(one[1]) - 1;
      if (at < 0 || at >= this.entries.length) {
        json(404, {error: 'no entry has this number'});
      } else {
        json(200, {...this.entries[at], record: this.records[at].toString('base64')});
      }
      return true;
    }
    if (path === `${kFolder}entries` && request.method === 'POST') {
      const chunks = [];
      for await (const chunk of request) chunks.push(chunk);
      let body;
      try {
        body = JSON.parse(Buffer.concat(chunks).toString('utf8'));
      } catch {
        json(400, {error: 'the body is not JSON'});
        return true;
      }
      if (this.refusal !== null) {
        json(422, {error: this.refusal});
        return true;
      }
      const record = Buffer.from(body.record, 'base64');
      const before = this.records.findIndex((kept) => kept.equals(record));
      if (before >= 0) {
        const first = this.entries[before];
        json(409, {error: `this game was entered before, as entry ${first.id} under the name "${first.name}"`,
                   entry: first});
        return true;
      }
      const entry = {id: this.entries.length + 1, rank: this.entries.length + 1, name: body.name,
                     score: 0, date: '', password: '', proof: 'replayed', board: 'all', entered: ''};
      this.entries.push(entry);
      this.records.push(record);
      json(201, entry);
      return true;
    }
    return false;
  }
}
