// The YouTube page reader: the videos a YouTube page shows (a channel's search page, a results
// page), read from the data YouTube's own page code holds, then a nudge to load more. Answers
// a JSON array of video rows not answered before on this page address, or "".
(() => {
__YOUTUBE_DATA__
    const AD_ELEMENTS = 'ytd-ad-slot-renderer, ytd-in-feed-ad-layout-renderer, ytd-search-pyv-renderer';

    let state = window.__mvYouTubeDom;
    if (!state || state.url !== location.href) {
        state = {url: location.href, seen: new Set()};
        window.__mvYouTubeDom = state;
    }
    const firstRun = state.seen.size === 0;
    const rows = [];
    // The page's elements hold their own next-page placeholders: no tokens are taken here.
    const yt = ytData(state.seen, rows, null);
    const isObject = value => value !== null && typeof value === 'object';

    if (firstRun && isObject(window.ytInitialData))
        yt.walk(window.ytInitialData, 0);

    const elements = [
        ['ytd-video-renderer', yt.videoRenderer],
        ['ytd-reel-item-renderer', yt.reelItemRenderer],
        ['ytm-shorts-lockup-view-model', yt.shortsLockupViewModel],
        ['yt-lockup-view-model', yt.lockupViewModel],
    ];
    for (const [name, read] of elements) {
        for (const element of document.querySelectorAll(name)) {
            if (element.closest(AD_ELEMENTS))
                continue;
            const data = isObject(element.data) ? element.data : (isObject(element.__data) ? element.__data.data : null);
            if (isObject(data))
                read(data);
        }
    }

    const more = document.querySelector('ytd-continuation-item-renderer');
    if (more)
        more.scrollIntoView();

    return rows.length ? JSON.stringify(rows) : '';
})()
