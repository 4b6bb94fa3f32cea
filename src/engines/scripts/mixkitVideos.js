// Mixkit videos: one results page of 24 a call, as long as the page links to the next one.
const OWN_HOSTS = /(^|\.)mixkit\.co$/;
const SITE = 'mixkit.co';
const HOME = 'https://mixkit.co';
const state = window.__mvMix || (window.__mvMix = { next: 1, done: false, sent: {} });
if (state.done)
    return 'done';
const doc = await numberedPage(state, 'page', state.next);
if (!doc)
    return 'done';
const rows = [];
for (const card of doc.querySelectorAll('.item-grid-card[data-algolia-analytics-object-id^="video-"]')) {
    // Another marketplace's adverts sit in a block of their own.
    if (card.closest('.elements-video-items'))
        continue;
    const id = card.getAttribute('data-algolia-analytics-object-id').slice(6);
    const link = card.querySelector('a.item-grid-video-player__overlay-link, a[href*="/free-stock-video/"]');
    if (!link || state.sent[id])
        continue;
    state.sent[id] = true;
    const picture = card.querySelector('img');
    const heading = card.querySelector('.item-grid-video-player__overlay-video-title');
    const clip = card.querySelector('video');
    // The site's larger poster.
    const thumb = text(picture && picture.getAttribute('src')).replace(/-thumb-360-(\d+)\.jpg/, '-thumb-720-$1.jpg');
    rows.push({
        kind: 'video', site: SITE, page: resolved(link.getAttribute('href'), HOME), thumb: resolved(thumb, HOME),
        title: text((heading && heading.textContent.trim()) || (picture && picture.getAttribute('alt')) || link.textContent).trim(),
        by: '', date: '', dur: 0, views: 0, w: 0, h: 0,
        full: resolved(clip && clip.getAttribute('src'), HOME),
    });
}
const target = state.next + 1;
const following = [...doc.querySelectorAll('a.pagination__link')].find(a => a.getAttribute('aria-label') === 'Go to page ' + target)
    || [...doc.querySelectorAll('a[href]')].find(a => new RegExp('page=' + target + '(?!\\d)').test(a.getAttribute('href')));
state.next += 1;
if (!following || !rows.length)
    state.done = true;
return rows;
