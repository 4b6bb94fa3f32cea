// Pexels videos: the page's own data, then what its feed answers as "Load more" is pressed.
const OWN_HOSTS = /(^|\.)pexels\.com$/;
const SITE = 'pexels.com';
const HOME = 'https://www.pexels.com';
const state = window.__mvPex || (window.__mvPex = { items: [], hooked: false, sent: {}, at: 0 });
if (!state.hooked) {
    state.hooked = true;
    watchFeed(state, /\/api\/v\d+\/search\/videos/, 'video');
}
pressLoadMore(state);
return freshEntries(state).map(entry => {
    const a = object(entry.attributes);
    const clip = object(a.video);
    const thumbnail = object(clip.thumbnail);
    const user = object(a.user);
    return {
        kind: 'video', site: SITE,
        page: HOME + '/video/' + (a.slug ? a.slug + '-' : '') + entry.__id + '/',
        thumb: text(thumbnail.large || thumbnail.medium || thumbnail.small),
        title: text(a.title || a.description),
        by: names(user.first_name, user.last_name) || text(user.username),
        dur: number(a.duration), views: 0, date: text(a.publish_at || a.created_at),
        full: text(clip.src), w: number(a.width), h: number(a.height),
    };
});
