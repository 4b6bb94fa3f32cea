// The topic pages an Instagram page links to that hold every one of the words' tags: the
// four shortest, one a line. W is the tag list.
(() => {
    const W = __WORDS__;
    const topicOf = address => {
        const match = /\/popular\/([^/?#]*)/.exec(String(address || ''));
        if (!match)
            return '';
        try {
            return decodeURIComponent(match[1]);
        } catch (e) {
            return '';
        }
    };
    const own = topicOf(location.pathname);
    const topics = new Set();
    for (const link of document.querySelectorAll('a[href*="/popular/"]'))
        topics.add(topicOf(link.href));
    return Array.from(topics)
        .filter(topic => topic && topic !== own && W.every(tag => topic.toLowerCase().split('-').includes(tag)))
        .sort((a, b) => a.length - b.length)
        .slice(0, 4)
        .join('\n');
})()
