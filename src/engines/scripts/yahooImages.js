// Yahoo Images reader: the pictures of a Yahoo picture-search page, then further pages of
// the same search (the page's own address with another `b`), fetched from inside the page.
const PAGES = __PAGES__;
const FROM = __FROM__;
const out = [];
const seen = new Set();

const pause = ms => new Promise(resolve => setTimeout(resolve, ms));
const web = address => /^https?:\/\//i.test(address);
const attr = (node, name) => (node && node.getAttribute(name)) || '';
const site = address => {
  try {
    return new URL(address).hostname.replace(/^www\./, '');
  } catch (e) {
    return '';
  }
};

const read = doc => {
  let added = 0;
  for (const link of doc.querySelectorAll('a[data-origurl]')) {
    const full = attr(link, 'data-origurl');
    if (!web(full) || seen.has(full))
      continue;
    seen.add(full);
    const img = link.querySelector('img');
    const page = attr(link, 'data-referenceurl');
    const shown = link.textContent || '';
    const words = (attr(link, 'aria-label') || attr(img, 'alt') || shown).replace(/\s+/g, ' ').trim();
    // Yahoo's labels read "<domain> <title> <w> x <h> <more>": keep the title alone.
    const title = words.replace(/\d+\s*[x×]\s*\d+.*$/, '').replace(/^[\w-]+(\.[\w-]+)+\s+/, '').trim();
    const size = /(\d+)\s*[x×]\s*(\d+)/.exec(shown);
    out.push({
      full,
      thumb: attr(img, 'data-src') || attr(img, 'src'),
      page,
      site: site(page),
      title,
      w: size ? Number(size[1]) : 0,
      h: size ? Number(size[2]) : 0,
    });
    added += 1;
  }
  return added;
};

if (FROM === 0)
  read(document);

for (let p = 1; p <= PAGES; p++) {
  const address = new URL(location.href);
  address.searchParams.set('b', String(1 + 60 * p));
  await pause(700);
  let answer;
  try {
    answer = await fetch(address.href, { credentials: 'include' });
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
