// Burst (Shopify's free photos): one results page a call, following each page's next-page link.
const OWN_HOSTS = /(^|\.)shopify\.com$/;
const SITE = 'burst.shopify.com';
const PICTURE = /^https:\/\/burst\.shopifycdn\.com\/photos\/.*\.(jpe?g|png|webp)$/i;
const state = window.__mvBurst || (window.__mvBurst = { next: location.href, sent: {} });
const doc = await nextDocument(state);
if (!doc)
    return 'done';
const base = location.href;
const rows = [];
for (const picture of doc.querySelectorAll('img')) {
    const full = (picture.getAttribute('src') || picture.getAttribute('data-src') || '').split('?')[0];
    const link = picture.closest('a[href*="/photos/"]');
    if (!PICTURE.test(full) || !link || state.sent[full])
        continue;
    state.sent[full] = true;
    rows.push({
        page: resolved(link.getAttribute('href'), base).split('?')[0], full,
        thumb: full + '?width=480&format=pjpg&exif=0&iptc=0',
        title: (picture.getAttribute('alt') || '').trim(), site: SITE,
    });
}
followNext(state, doc, base, rows.length > 0);
return rows;
