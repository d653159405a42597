# Writes the page's sizes.js: the bytes of app.wasm and app.data, which the start overlay counts.
file(SIZE ${PAGE}/app.wasm wasm)
file(SIZE ${PAGE}/app.data data)
file(WRITE ${PAGE}/sizes.js "window.musictoySizes = { 'app.wasm': ${wasm}, 'app.data': ${data} };\n")
