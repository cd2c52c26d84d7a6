// Pages may not add to or change what every object inherits.
Object.freeze(Object.prototype);
