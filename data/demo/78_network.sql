-- A plot network over the demo plot DEMO_ / ___10, for a DBCALL call on the demo (see README.md):
-- network 1 is active and runs its one link, object 101, on the plot's soil LOESS1 and station
-- DEM. The network's measures are the plot's own, copied into gvo_madat_f; the object applies
-- the first mineral fertilisation (25.03.2001, 80 kg N/ha) with 70 kg N/ha instead (gvo_mplot:
-- for mineral fertiliser the intensity is the amount). The plot's own rows stay as they are.
-- demo values
INSERT INTO net (Id, active) VALUES (1, 1);
INSERT INTO netsoil (soil_id, profile) VALUES (1, 'LOESS1');
INSERT INTO netclim (climate_id, wstat) VALUES (1, 'DEM');
INSERT INTO gvo_link (net_id, plot_id, soil_id, climate_id, R_faktor, gvo_call) VALUES (1, 101, 1, 1, 1, 1);
INSERT INTO netplot (net_id, plot_id, fname, snr, utlg, srecno) VALUES (1, 101, 'DEMO_', 1, 0, NULL);
INSERT INTO gvo_madat_f (fname, SNR, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN)
SELECT FNAME, SNR, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN FROM gvo_madat
WHERE FNAME = 'DEMO_' AND SNR = 1 AND UTLG = 0 ORDER BY DATUM, "KEY";
INSERT INTO gvo_mplot (plot_id, ma_id, intensity)
SELECT 101, "key", 70 FROM gvo_madat_f WHERE fname = 'DEMO_' AND SNR = 1 AND DATUM = '2001-03-25' AND MACODE = 4;
