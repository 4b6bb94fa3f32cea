// Put in front of every search-by-picture upload script. B64 is the query picture as
// base-64 JPEG text; the sites take it as the file "photo.jpg" of type "image/jpeg".
const GAP = __GAP__;
const FETCH_LIMIT = __FETCH_LIMIT__;

const pause = ms => new Promise(resolve => setTimeout(resolve, ms));
const text = value => (value === undefined || value === null) ? '' : String(value);
const number = value => {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
};
const object = value => (value && typeof value === 'object' && !Array.isArray(value)) ? value : {};
const list = value => Array.isArray(value) ? value : [];
const hostOf = address => {
    try {
        return new URL(address).hostname.replace(/^www\./, '');
    } catch (e) {
        return '';
    }
};

const photoFile = () => {
    const binary = atob(B64);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++)
        bytes[i] = binary.charCodeAt(i);
    return new File([new Blob([bytes], { type: 'image/jpeg' })], 'photo.jpg', { type: 'image/jpeg' });
};

// Puts the picture into a file input as a drop would; the page's file picker never opens.
const givePhoto = input => {
    const transfer = new DataTransfer();
    transfer.items.add(photoFile());
    input.files = transfer.files;
};

// A request of the site's own, with the user's cookies, answered whole within FETCH_LIMIT
// milliseconds: a site that stalls must not hold the engine for the whole run.
const fetchWithin = async (address, options) => {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), FETCH_LIMIT);
    try {
        const answer = await fetch(address, Object.assign({ credentials: 'include' }, options || {}, { signal: controller.signal }));
        const body = await answer.text();
        return { ok: answer.ok, status: answer.status, body: body };
    } catch (error) {
        if (controller.signal.aborted)
            throw new Error(location.hostname + ' took too long to answer');
        throw error;
    } finally {
        clearTimeout(timer);
    }
};

// Addresses the site hands over are followed only over https on the site's own hosts.
const ownAddress = (address, hosts) => {
    try {
        const url = new URL(address, location.href);
        return url.protocol === 'https:' && hosts.test(url.hostname) ? url.href : '';
    } catch (e) {
        return '';
    }
};
