// A data address with a short tag of its content after its media type, so two readings of
// the same picture keep one key: FNV-1a and a Murmur-style step over its UTF-16 code units.
(address => {
    if (!address || !address.startsWith('data:') || address.includes(';mvi='))
        return address;
    const hash = (s, seed, prime) => {
        let h = seed >>> 0;
        for (let i = 0; i < s.length; i++)
            h = Math.imul(h ^ s.charCodeAt(i), prime) >>> 0;
        return h;
    };
    const tag = hash(address, 0x811c9dc5, 0x01000193).toString(36) + hash(address, 0x9747b28c, 0x5bd1e995).toString(36);
    const rest = address.slice(5);
    const cut = rest.search(/[;,]/);
    const type = cut < 0 ? rest : rest.slice(0, cut);
    return 'data:' + type + ';mvi=' + tag + rest.slice(type.length);
})
