// Bing Videos reader: the videos of a Bing video-search page, then further pages from
// Bing's own paging endpoint, fetched from inside the page so its cookies go along.
const PAGES = __PAGES__;
const FROM = __FROM__;
const out = [];
const seen = new Set();

const pause = ms => new Promise(resolve => setTimeout(resolve, ms));
const text = value => (value === undefined || value === null) ? '' : String(value);
const web = address => /^https?:\/\//i.test(address);
const inner = (tile, selector) => {
  const found = tile.querySelector(selector);
  return found ? (found.textContent || '').trim() : '';
};
const source = tile => {
  const rows = tile.querySelectorAll('.mc_vtvc_meta_row');
  const span = rows.length > 1 ? rows[1].querySelector('span') : null;
  return span ? (span.textContent || '').trim() : '';
};

const read = doc => {
  let added = 0;
  for (const tile of doc.querySelectorAll('[mmeta]')) {
    let meta;
    try {
      meta = JSON.parse(tile.getAttribute('mmeta'));
    } catch (e) {
      continue;
    }
    const page = meta ? text(meta.pgurl || meta.murl) : '';
    if (!web(page) || seen.has(page))
      continue;
    seen.add(page);
    out.push({
      page,
      // Ask Bing's thumbnail service for a picture the size of a grid tile.
      thumb: text(meta.turl).replace(/&W=\d+&H=\d+/, '&w=480&h=270'),
      title: inner(tile, '.mc_vtvc_title'),
      dur: inner(tile, '.mc_bc_rc.items'),
      views: inner(tile, '.meta_vc_content'),
      site: source(tile),
      by: inner(tile, '.mc_vtvc_meta_row_channel'),
      kind: 'video',
    });
    added += 1;
  }
  return added;
};

if (FROM === 0)
  read(document);

const qft = new URL(location.href).searchParams.get('qft');
for (let p = 0; p < PAGES; p++) {
  await pause(600);
  let address = '/videos/asyncv2?q=' + encodeURIComponent(Q) + '&async=content&first=' + (36 + 35 * p) +
    '&count=35&setlang=en';
  if (qft)
    address += '&qft=' + encodeURIComponent(qft);
  let answer;
  try {
    answer = await fetch(address, { credentials: 'include' });
  } catch (e) {
    break;
  }
  if (!answer.ok)
    break;
  const doc = new DOMParser().parseFromString(await answer.text(), 'text/html');
  if (read(doc) === 0)
    break;
}

return JSON.stringify(out);
