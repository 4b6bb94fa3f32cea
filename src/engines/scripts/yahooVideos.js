// Yahoo Videos reader: the videos of a Yahoo video-search page, then further pages of the
// same search (the page's own address with another `b`), fetched from inside the page.
const PAGES = __PAGES__;
const FROM = __FROM__;
const out = [];
const seen = new Set();

const pause = ms => new Promise(resolve => setTimeout(resolve, ms));
const web = address => /^https?:\/\//i.test(address);
const attr = (node, name) => (node && node.getAttribute(name)) || '';
const site = address => {
  try {
    return new URL(address).hostname.replace(/^(www|m)\./, '');
  } catch (e) {
    return '';
  }
};

const read = doc => {
  let added = 0;
  for (const link of doc.querySelectorAll('a.video-tile[data-referenceurl], a[data-referenceurl][data-origurl]')) {
    const page = attr(link, 'data-referenceurl');
    if (!web(page) || seen.has(page))
      continue;
    seen.add(page);
    const img = link.querySelector('img');
    const time = link.querySelector('.time');
    // Yahoo puts its highlight markup into the picture's alt text.
    const title = (attr(img, 'alt') || attr(img, 'title')).replace(/<[^>]*>/g, '').replace(/&amp;/g, '&').trim();
    out.push({
      page,
      thumb: attr(img, 'data-src') || attr(img, 'src'),
      title,
      dur: time ? (time.textContent || '').trim() : '',
      site: site(page),
      kind: 'video',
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
