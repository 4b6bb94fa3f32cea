// Google's Videos tab as the page shows it: each result heading with its link, the address of
// the video on its own site, its picture and the facts its box lists. Answers the JSON list of
// rows, or "" while there is none. Evaluated afresh on every look; keeps nothing.
(() => {
    const OWN = /^(www\.)?google(\.[a-z]{2,3}){1,2}$/i;
    const YOUTUBE_THUMBS = 'https://i.ytimg.com/vi/';
    const lazy = (window.google && window.google.ldi) || {};

    const youtubeId = url => {
        const host = url.hostname.toLowerCase();
        let id = '';
        if (host === 'youtu.be')
            id = url.pathname.slice(1);
        else if (host === 'youtube.com' || host.endsWith('.youtube.com'))
            id = url.pathname === '/watch' ? url.searchParams.get('v') || ''
                : (url.pathname.match(/^\/(?:shorts|embed)\/(.*)$/) || ['', ''])[1];
        const match = id.match(/^[\w-]{11}/);
        return match ? match[0] : '';
    };
    const target = link => {
        try {
            const url = new URL(link.getAttribute('href'), location.href);
            if (url.pathname === '/url' && OWN.test(url.hostname))
                return url.searchParams.get('q') || url.searchParams.get('url') || '';
            return url.href;
        } catch (e) {
            return '';
        }
    };
    const count = line => {
        const found = line.replace(/,/g, '').match(/([\d.]+)\s*([KMB])?\+?\s*views/i);
        if (!found)
            return 0;
        return Math.round(Number(found[1]) * ({ k: 1e3, m: 1e6, b: 1e9 }[(found[2] || '').toLowerCase()] || 1)) || 0;
    };

    const rows = [];
    const seen = new Set();
    for (const heading of document.querySelectorAll('#search h3, #rso h3, #botstuff h3')) {
        const link = heading.closest('a[href]') || (heading.parentElement && heading.parentElement.closest('a[href]'));
        if (!link)
            continue;
        const page = target(link);
        let url;
        try {
            url = new URL(page);
        } catch (e) {
            continue;
        }
        if (!/^https?:$/.test(url.protocol) || OWN.test(url.hostname) || seen.has(page))
            continue;
        seen.add(page);
        let box = link;
        while (box.parentElement && box.parentElement.id !== 'rso' && box.parentElement.querySelectorAll('h3').length <= 1)
            box = box.parentElement;
        let picture = null;
        let area = -1;
        for (const img of box.querySelectorAll('img')) {
            const rect = img.getBoundingClientRect();
            if (rect.width >= 60 && rect.width * rect.height > area) {
                picture = img;
                area = rect.width * rect.height;
            }
        }
        const id = youtubeId(url);
        const thumb = id ? YOUTUBE_THUMBS + id + '/hqdefault.jpg'
            : picture ? (picture.id && lazy[picture.id]) || picture.currentSrc || picture.getAttribute('src') || '' : '';
        if (!thumb || thumb.startsWith('data:image/gif'))
            continue;
        let dur = 0, views = 0, by = '', date = '';
        let timed = false, counted = false, named = false, dated = false;
        for (const line of (box.innerText || '').split('\n').map(text => text.trim()).filter(text => text)) {
            const clock = line.match(/^(?:(\d{1,2}):)?(\d{1,2}):(\d{2})$/);
            if (!timed && clock) {
                dur = Number(clock[1] || 0) * 3600 + Number(clock[2]) * 60 + Number(clock[3]);
                timed = true;
            }
            if (!counted && /views/i.test(line)) {
                views = count(line);
                counted = true;
            }
            if (!named && line.includes(' · ') && !line.includes('›')) {
                const part = line.split(' · ').slice(1).find(piece => !/views|ago/i.test(piece) && !/\d{4}/.test(piece));
                if (part) {
                    by = part.trim();
                    named = true;
                }
            }
            const when = line.match(/\d+\s+(?:second|minute|hour|day|week|month|year)s?\s+ago|[A-Z][a-z]{2} \d{1,2}, \d{4}|\d{1,2} [A-Z][a-z]{2} \d{4}/);
            if (!dated && when) {
                date = when[0];
                dated = true;
            }
        }
        rows.push({
            kind: 'video', page, thumb, title: (heading.textContent || '').trim(), site: url.hostname.replace(/^(www|m)\./i, ''),
            by, dur, views, date, full: '', w: 0, h: 0,
        });
    }
    return rows.length ? JSON.stringify(rows) : '';
})()
