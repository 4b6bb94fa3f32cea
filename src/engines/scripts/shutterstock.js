// Shutterstock: one results page of 100 a call from its page data; its previews are
// watermarked, at most 1500 wide.
const OWN_HOSTS = /(^|\.)shutterstock\.com$/;
const SITE = 'shutterstock.com';
const HOME = 'https://www.shutterstock.com';
const state = window.__mvSS || (window.__mvSS = { n: 1, sent: {}, done: false });
if (state.done)
    return 'done';
const doc = await numberedPage(state, 'page', state.n);
if (!doc)
    return 'done';
state.n += 1;
const assets = path(embedded(doc, '__NEXT_DATA__'), 'props', 'pageProps', 'assets');
const rows = [];
for (const asset of Array.isArray(assets) ? assets : []) {
    const displays = object(asset && asset.displays);
    const big = displays['1500W'] || displays['600W'] || displays['260Nw'];
    const small = displays['260Nw'] || big;
    if (!big || !big.src || state.sent[asset.id])
        continue;
    state.sent[asset.id] = true;
    rows.push({
        page: resolved(asset.link || '/image-photo/' + asset.id, HOME), full: text(big.src), thumb: text(small.src || big.src),
        w: Math.round(number(big.width)), h: Math.round(number(big.height)),
        title: text(asset.title || asset.alt || asset.description) + ' (watermarked preview)', site: SITE,
    });
}
if (!rows.length)
    state.done = true;
return rows;
