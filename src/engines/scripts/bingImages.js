// Bing Images reader: the pictures of a Bing picture-search page, then further pages from
// Bing's own paging endpoint, fetched from inside the page so its cookies go along.
const PAGES = __PAGES__;
const FROM = __FROM__;
const out = [];
const seen = new Set();

const pause = ms => new Promise(resolve => setTimeout(resolve, ms));
const text = value => (value === undefined || value === null) ? '' : String(value);
const site = address => {
  try {
    return new URL(address).hostname.replace(/^www\./, '');
  } catch (e) {
    return '';
  }
};
// Bing writes the size into the tile's caption, a few levels above the link.
const size = link => {
  const box = link.closest('li, .iuscp, .imgpt') || link.parentElement;
  const caption = box ? box.querySelector('.img_info span, .nowrap') : null;
  const found = caption ? /(\d+)\s*[x×]\s*(\d+)/.exec(caption.textContent || '') : null;
  return found ? [Number(found[1]), Number(found[2])] : [0, 0];
};

const read = doc => {
  let added = 0;
  for (const link of doc.querySelectorAll('a.iusc[m], [m*="murl"]')) {
    let m;
    try {
      m = JSON.parse(link.getAttribute('m'));
    } catch (e) {
      continue;
    }
    const full = m ? text(m.murl) : '';
    if (!full || seen.has(full))
      continue;
    seen.add(full);
    const [w, h] = size(link);
    out.push({
      full,
      thumb: text(m.turl),
      page: text(m.purl),
      // U+E000 and U+E001 are Bing's highlight marks around the searched words.
      title: text(m.t || m.desc).replace(/[\uE000\uE001]/g, ''),
      site: site(text(m.purl)),
      w,
      h,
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
  let address = '/images/async?q=' + encodeURIComponent(Q) + '&first=' + (36 + 35 * p) +
    '&count=35&relp=35&mmasync=1&setlang=en';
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
