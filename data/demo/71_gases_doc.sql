-- Trace gases and dissolved organic carbon: the rows read when a user switches gas diffusion to
-- "TRG" (setting gdmode) or the pore-space submodel on (setting vesk). The demo settings keep
-- gdmode=- and vesk=0, so the demo plot runs as before.

-- Dissolved organic carbon of the pore-space submodel, moved like an agrochemical.
-- placeholder values
INSERT INTO GVOAGCHM (ITEM_IX, NAME, H, KOC, DIFAIR, VOLGRE, FRN, DEC_COEF, TEMPERATUR) VALUES
(2, 'DOC', 0, 10, 0, 0.5, 1, 0.02, 20);

-- Trace-gas rate constants K1..K9 (per hour) and the pool parameters.
-- placeholder values
INSERT INTO GVOTGPRM (ITEM_IX, K1, K2, K3, K4, K5, K6, K7, K8, K9, nit, den1, den2, den3, leak_NO, leak_N2O) VALUES
(1, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.5, 0.5, 0.5, 0.5, 0.01, 0.01);
