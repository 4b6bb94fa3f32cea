// One turn on a Google results page: "end" when the page says it has ended, "clicked" after
// pressing its "more results" control, else scrolls to the bottom and answers the page's
// height and tile count so the caller can tell whether the page still grows.
(() => {
    const TILE = __TILE__;
    const ENDED = /looks like you['\u2019]ve reached the end|you['\u2019]ve reached the end of|no more results/i;
    const CONTROLS = 'button, [role="button"], a, input[type="button"], input[type="submit"]';
    const CHROME = 'header, [role="navigation"], [role="dialog"], [role="listbox"], [role="search"], #hdtb, #searchform, #top_nav, form[action="/search"]';
    const MORE = new Set(['show more results', 'more results', 'see more results', 'show more', 'see more', 'more images',
        'show more images', 'load more', 'more visual matches', 'see more visual matches', 'more exact matches',
        'see more exact matches']);

    const tiles = document.querySelectorAll(TILE);
    const top = el => el.getBoundingClientRect().top + window.scrollY;
    const floor = tiles.length ? top(tiles[tiles.length - 1]) - 300 : 0;

    const shown = document.body ? (document.body.innerText || '') : '';
    if (ENDED.test(shown.slice(-2000)))
        return 'end';

    const words = el => {
        let text = '';
        if (el.tagName === 'INPUT')
            text = el.value || '';
        else
            text = el.getAttribute('aria-label') || el.innerText || '';
        return text.trim().replace(/\s+/g, ' ').toLowerCase();
    };
    const here = new URL(location.href);
    const param = (url, name) => url.searchParams.get(name) || '';
    // Only the next page of this same search is followed.
    const sameSearch = href => {
        let link;
        try {
            link = new URL(href, location.href);
        } catch (e) {
            return false;
        }
        return link.pathname === here.pathname && link.searchParams.has('start')
            && ['q', 'udm', 'vsrid'].every(name => param(link, name) === param(here, name));
    };

    for (const el of document.querySelectorAll(CONTROLS)) {
        if (el.parentElement && el.parentElement.closest(CHROME))
            continue;
        if (!MORE.has(words(el)))
            continue;
        const box = el.getBoundingClientRect();
        if (!box.width || !box.height || top(el) < floor)
            continue;
        const href = el.tagName === 'A' ? el.getAttribute('href') : null;
        if (href && href !== '#' && !href.startsWith('javascript') && !sameSearch(href))
            continue;
        el.scrollIntoView({ block: 'center' });
        el.click();
        return 'clicked';
    }

    window.scrollTo(0, document.body.scrollHeight);
    return 'h:' + document.body.scrollHeight + ':' + tiles.length;
})()
