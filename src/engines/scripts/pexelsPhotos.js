// Pexels photos: the page's own data, then what its feed answers as "Load more" is pressed.
const OWN_HOSTS = /(^|\.)pexels\.com$/;
const SITE = 'pexels.com';
const HOME = 'https://www.pexels.com';
const state = window.__mvPexP || (window.__mvPexP = { items: [], hooked: false, sent: {}, at: 0 });
if (!state.hooked) {
    state.hooked = true;
    watchFeed(state, /\/api\/v\d+\/search\/photos|\/api\/v\d+\/search\?/, 'image');
}
pressLoadMore(state);
return freshEntries(state).map(entry => {
    const a = object(entry.attributes);
    const image = object(a.image);
    const user = object(a.user);
    const largest = text(image.large || image.medium || image.small);
    return {
        page: HOME + '/photo/' + (a.slug ? a.slug + '-' : '') + entry.__id + '/',
        full: largest.split('?')[0],
        thumb: text(image.medium || image.small || largest),
        w: number(a.width), h: number(a.height),
        title: text(a.alt || a.title || a.description),
        by: names(user.first_name, user.last_name) || text(user.username),
        date: text(a.publish_at || a.created_at).slice(0, 10),
        site: SITE,
    };
});
