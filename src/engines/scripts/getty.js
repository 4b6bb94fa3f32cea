// Getty Images: one results page of 60 a call; its previews are watermarked, 612 on the long side.
const OWN_HOSTS = /(^|\.)gettyimages\.com$/;
const SITE = 'gettyimages.com';
const DETAIL = /\/detail\/(photo|illustration|vector|image)/;
const state = window.__mvGetty || (window.__mvGetty = { n: 1, sent: {}, done: false });
if (state.done)
    return 'done';
const isDetail = link => !!link && DETAIL.test(link.getAttribute('href') || '');
const hasDetail = doc => [...doc.querySelectorAll('a[href]')].some(isDetail);
const doc = await numberedPage(state, 'page', state.n);
if (!doc)
    return 'done';
// The site draws its first tiles after the page has loaded.
for (let k = 0; state.n === 1 && k < 20 && !hasDetail(document); k++)
    await sleep(500);
state.n += 1;
const base = location.href;
const rows = [];
for (const picture of doc.querySelectorAll('img')) {
    const enclosing = picture.closest('a');
    let link = isDetail(enclosing) ? enclosing : null;
    if (!link) {
        const tile = picture.closest('figure, article, li, div');
        link = tile ? [...tile.querySelectorAll('a[href]')].find(isDetail) || null : null;
    }
    if (!link)
        continue;
    let address = picture.getAttribute('src') || picture.getAttribute('data-src') || '';
    if (!/^(https?:|\/\/)/i.test(address)) {
        const candidates = text(picture.getAttribute('srcset')).split(',').map(c => c.trim()).filter(c => c);
        address = candidates.length ? candidates[candidates.length - 1].split(/\s+/)[0] : '';
    }
    if (!address || /^data:/i.test(address))
        continue;
    const page = resolved(link.getAttribute('href'), base).split(/[?#]/)[0];
    if (state.sent[page])
        continue;
    state.sent[page] = true;
    const full = resolved(address, base);
    rows.push({ page, full, thumb: full, title: ((picture.getAttribute('alt') || '') + ' (watermarked preview)').trim(), site: SITE });
}
if (!rows.length)
    state.done = true;
return rows;
