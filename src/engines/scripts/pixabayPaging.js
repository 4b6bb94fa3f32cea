// Pixabay's results pages: the first one's data is on the page, each later one comes from
// the data address its page names. Answers the page data, or null when there is no more.
const pixabayPage = async state => {
    if (state.next > state.pages)
        return null;
    let data;
    const boot = window.__BOOTSTRAP__;
    if (state.next === 1 && boot && boot.page) {
        data = boot.page;
    } else {
        const here = location.pathname.endsWith('/') ? location.pathname : location.pathname + '/';
        const answer = await fetchOwn(here + '?pagi=' + state.next);
        const found = answer && (await answer.text()).match(/__BOOTSTRAP_URL__\s*=\s*(['"])(.*?)\1/);
        const source = found && await fetchOwn(found[2]);
        if (!source)
            return null;
        data = object((await source.json()).page);
    }
    data = object(data);
    state.next += 1;
    if (typeof data.pages === 'number' && data.pages !== 0)
        state.pages = data.pages;
    return data;
};
