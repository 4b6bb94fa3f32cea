// Pexels loads its results through its own feed: the reader takes the page's first data and
// a copy of every feed answer the page receives from then on, into state.items.
const watchFeed = (state, feed, wanted) => {
    const take = answer => {
        if (answer && Array.isArray(answer.data)) {
            for (const entry of answer.data) {
                if (entry && entry.attributes && entry.attributes[wanted])
                    state.items.push(entry);
            }
        }
    };
    take(path(embedded(document, '__NEXT_DATA__'), 'props', 'pageProps', 'initialData'));
    const pageFetch = window.fetch;
    window.fetch = function (input) {
        const pending = pageFetch.apply(this, arguments);
        const address = typeof input === 'string' ? input : text(input && input.url ? input.url : input);
        if (feed.test(address))
            pending.then(answer => answer.clone().json()).then(take).catch(() => {});
        return pending;
    };
    const open = XMLHttpRequest.prototype.open;
    XMLHttpRequest.prototype.open = function (method, address) {
        if (feed.test(text(address))) {
            this.addEventListener('load', () => {
                try {
                    take(JSON.parse(this.responseText));
                } catch (e) {
                }
            });
        }
        return open.apply(this, arguments);
    };
};
// Presses the page's "Load more" when it last did so over 2.5 s ago; the page then fetches
// its next results, which the watched feed takes for a later call.
const pressLoadMore = state => {
    const control = loadMore();
    if (control && Date.now() - state.at > 2500) {
        state.at = Date.now();
        control.click();
    }
};
// The entries not answered yet, each marked as answered.
const freshEntries = state => state.items.filter(entry => {
    const attributes = object(entry.attributes);
    const id = text(attributes.id !== undefined && attributes.id !== null && attributes.id !== '' ? attributes.id : entry.id);
    if (state.sent[id])
        return false;
    state.sent[id] = true;
    entry.__id = id;
    return true;
});
