// DuckDuckGo's picture endpoint for one filter string, asked from inside its start page:
// follows the answers' `next` for up to PAGES pages and answers the rows of all of them.
const VQD = '__VQD__';
const FILTERS = '__FILTERS__';
const PAGES = 8;

const pause = ms => new Promise(resolve => setTimeout(resolve, ms));
const text = value => (value === undefined || value === null) ? '' : String(value);
const number = value => {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
};

// A further page is asked only of the service's own host: a `next` such as "//other.host/…"
// would otherwise read another site's answers as results.
const ownAddress = request => {
  try {
    const url = new URL('/' + request.replace(/^\//, ''), location.href);
    return url.origin === location.origin ? url.href : '';
  } catch (e) {
    return '';
  }
};

const rows = [];
let request = 'i.js?l=wt-wt&o=json&p=1&q=' + encodeURIComponent(Q) + '&vqd=' + VQD + '&f=' + FILTERS;
for (let n = 0; n < PAGES && request; n++) {
  const address = ownAddress(request);
  if (!address)
    break;
  if (n > 0)
    await pause(300);
  let json;
  try {
    const answer = await fetch(address, { headers: { 'Accept': 'application/json' } });
    if (!answer.ok) {
      if (n === 0)
        throw new Error('DuckDuckGo answered ' + answer.status);
      break;
    }
    json = (await answer.json()) || {};
  } catch (error) {
    // A later page only adds to what is read; the first one is the pass.
    if (n === 0)
      throw error;
    break;
  }
  for (const item of Array.isArray(json.results) ? json.results : []) {
    if (!item || typeof item !== 'object')
      continue;
    rows.push({
      page: text(item.url),
      full: text(item.image),
      thumb: text(item.thumbnail),
      w: number(item.width),
      h: number(item.height),
      title: text(item.title),
      site: text(item.source),
    });
  }
  request = json.next ? text(json.next) + '&vqd=' + VQD : '';
}
return JSON.stringify(rows);
