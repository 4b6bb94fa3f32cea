// Adobe Stock: one results page of 100 a call from its page data; its previews are
// watermarked, 1000 on the long side.
const OWN_HOSTS = /(^|\.)adobe\.com$/;
const SITE = 'stock.adobe.com';
const HOME = 'https://stock.adobe.com';
const state = window.__mvAS || (window.__mvAS = { n: 1, sent: {}, done: false });
if (state.done)
    return 'done';
const doc = await numberedPage(state, 'search_page', state.n);
if (!doc)
    return 'done';
state.n += 1;
const data = embedded(doc, 'image-detail-json');
const items = Array.isArray(data) ? data : data && typeof data === 'object' ? Object.values(data) : [];
const rows = [];
for (const item of items) {
    const full = text(item && (item.content_thumb_extra_large_url || item.content_thumb_large_url));
    if (!full || !item.content_id || state.sent[item.content_id])
        continue;
    state.sent[item.content_id] = true;
    const ow = number(item.content_original_width);
    const oh = number(item.content_original_height);
    const scale = ow > 0 && oh > 0 ? Math.min(1, 1000 / Math.max(ow, oh)) : 0;
    rows.push({
        page: text(item.content_url) || HOME + '/images/' + item.content_id, full,
        thumb: text(item.content_thumb_large_url) || full, w: Math.round(ow * scale), h: Math.round(oh * scale),
        title: text(item.title).trim() + ' (watermarked preview)', site: SITE,
    });
}
if (!rows.length)
    state.done = true;
return rows;
