-- One small fixture per check: a copy of an XX.ABC epoch (clone.sql, made
-- by the test runner for the stations named in its "clone" lines) with the
-- one fault that trips the check. Run after network.sql and the clones.

-- sensitivity: the L-4C quoted at 1 Hz, its own corner, where it gives
-- 0.7 of its gain at 5 Hz.
delete from Station_Datalogger_LChannel where sta='SNS' and seedchan<>'EHZ';
update Station_Datalogger_LChannel set rfrequency=1.0 where sta='SNS';

-- sensitivity: a filter whose gain is not the product of its stage gains,
-- in a sequence whose overall gain is not the product of its filter gains.
insert into Filter_Sequence(seqfil_id,name,nb_filter,gain,frequency) values (9111,'GAINS',2,3.0,1.0);
insert into Filter_Sequence_Data(seqfil_id,filter_nb,filter_id) values (9111,1,9211),(9111,2,9212);
insert into Filter(filter_id,gain,frequency,in_sp_rate,out_sp_rate,"offset",delay,correction,seqresp_id) values
 (9211,2.0,1.0,400.0,200.0,0,0.0125,0.0125,9311),
 (9212,1.0,1.0,200.0,40.0,0,0.0375,0.0375,9312);
insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type) values
 (9311,1,'F',9001,(select min(id) from D_Unit where name='COUNTS'),(select min(id) from D_Unit where name='COUNTS'),'D'),
 (9312,1,'F',9002,(select min(id) from D_Unit where name='COUNTS'),(select min(id) from D_Unit where name='COUNTS'),'D');
delete from Station_Datalogger_LChannel where sta='SGN' and seedchan<>'BHZ';
update Station_Datalogger_LChannel set seqfil_id=9111 where sta='SGN';

-- units: a channel that says it records volts from a sensor in M/S.
delete from Station_Datalogger_LChannel where sta='UNT' and seedchan<>'BHZ';
update Station_Datalogger_LChannel set unit_signal=(select min(id) from D_Unit where name='V') where sta='UNT';

-- decimation: the second filter takes 250 Hz where the first gives 200, and
-- decimates by 2.5 to 100 Hz on a 40 Hz channel.
insert into Filter_Sequence(seqfil_id,name,nb_filter,gain,frequency) values (9112,'RATES',2,null,null);
insert into Filter_Sequence_Data(seqfil_id,filter_nb,filter_id) values (9112,1,9221),(9112,2,9222);
insert into Filter(filter_id,gain,frequency,in_sp_rate,out_sp_rate,"offset",delay,correction,seqresp_id) values
 (9221,1.0,1.0,400.0,200.0,0,0.0,0.0,9321),
 (9222,1.0,1.0,250.0,100.0,0,0.0,0.0,9322);
insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type) values
 (9321,1,'F',9001,(select min(id) from D_Unit where name='COUNTS'),(select min(id) from D_Unit where name='COUNTS'),'D'),
 (9322,1,'F',9001,(select min(id) from D_Unit where name='COUNTS'),(select min(id) from D_Unit where name='COUNTS'),'D');
delete from Station_Datalogger_LChannel where sta='DEC' and seedchan<>'BHZ';
update Station_Datalogger_LChannel set seqfil_id=9112 where sta='DEC';

-- fir-symmetry: a letter that is none of the six, and an ODD filter stored
-- whole (its expansion doubles it, which the normalization check sees too).
insert into Filter_FIR(fir_id,name,symmetry,gain) values (9011,'SYM_X','X',1.0),(9012,'SYM_WHOLE','B',1.0);
insert into Filter_FIR_Data(fir_id,coeff_nb,type,coefficient,error) values
 (9011,1,'N',0.25,null),(9011,2,'N',0.5,null),(9011,3,'N',0.25,null),
 (9012,1,'N',0.25,null),(9012,2,'N',0.5,null),(9012,3,'N',0.25,null);
insert into Filter_Sequence(seqfil_id,name,nb_filter,gain,frequency) values (9113,'SYMM',2,null,null);
insert into Filter_Sequence_Data(seqfil_id,filter_nb,filter_id) values (9113,1,9231),(9113,2,9232);
insert into Filter(filter_id,gain,frequency,in_sp_rate,out_sp_rate,"offset",delay,correction,seqresp_id) values
 (9231,1.0,1.0,400.0,200.0,0,0.0,0.0,9331),
 (9232,1.0,1.0,200.0,40.0,0,0.0,0.0,9332);
insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type) values
 (9331,1,'F',9011,(select min(id) from D_Unit where name='COUNTS'),(select min(id) from D_Unit where name='COUNTS'),'D'),
 (9332,1,'F',9012,(select min(id) from D_Unit where name='COUNTS'),(select min(id) from D_Unit where name='COUNTS'),'D');
delete from Station_Datalogger_LChannel where sta='FSY' and seedchan<>'BHZ';
update Station_Datalogger_LChannel set seqfil_id=9113 where sta='FSY';

-- fir-normalization: a one-tap FIR of 0.5, its gain 0.5 as well.
insert into Filter_FIR(fir_id,name,symmetry,gain) values (9013,'HALF','A',0.5);
insert into Filter_FIR_Data(fir_id,coeff_nb,type,coefficient,error) values (9013,1,'N',0.5,null);
insert into Filter_Sequence(seqfil_id,name,nb_filter,gain,frequency) values (9114,'HALVED',1,null,null);
insert into Filter_Sequence_Data(seqfil_id,filter_nb,filter_id) values (9114,1,9241);
insert into Filter(filter_id,gain,frequency,in_sp_rate,out_sp_rate,"offset",delay,correction,seqresp_id) values
 (9241,0.5,1.0,40.0,40.0,0,0.0,0.0,9341);
insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type) values
 (9341,1,'F',9013,(select min(id) from D_Unit where name='COUNTS'),(select min(id) from D_Unit where name='COUNTS'),'D');
delete from Station_Datalogger_LChannel where sta='FNM' and seedchan<>'BHZ';
update Station_Datalogger_LChannel set seqfil_id=9114 where sta='FNM';

-- epoch-overlap: a second epoch that starts before the first one ends.
delete from Station_Datalogger_LChannel where sta='OVL' and seedchan<>'BHZ';
insert into Station(sta,net,lat,lon,elev,staname,nb_sensor,nb_filamp,nb_digi,nb_data,datumhor,datumver,ondate,offdate) values
 ('OVL','XX',46.2125,7.3208,1520.0,'Overlap',0,0,0,0,null,null,'2010/01/01 00:00:00','2013/01/01 00:00:00');

-- equipment-dates: an epoch that runs on past the end of its datalogger.
delete from Station_Datalogger_LChannel where sta='EQD' and seedchan<>'BHZ';
update Station set offdate='2013/01/01 00:00:00' where sta='EQD';

-- chain: a physical channel that no digitizer channel feeds, and a digitizer
-- channel whose datalogger board has no such module.
delete from Station_Datalogger_LChannel where sta='CHN' and seedchan not in ('BHZ','BHN');
delete from Station_Digitizer_PChannel where sta='CHN' and pchannel_nb=1 and digi_nb=1;
update Station_Digitizer_PChannel set digi_channel=7 where sta='CHN' and pchannel_nb=2 and digi_nb=1;

-- flags: a letter that names no channel type.
delete from Station_Datalogger_LChannel where sta='FLG' and seedchan<>'BHZ';
update Station_Datalogger_LChannel set flags='CX' where sta='FLG';

-- A station name the XML must escape, and codes unfit for a file name.
update Station set staname='Rock & <Roll> "Vault"' where sta='ESC';
delete from Station_Datalogger_LChannel where sta='ESC' and seedchan<>'BHZ';
update Station_Datalogger_LChannel set location='0/' where sta='ESC';

-- Values the schema cannot take.
delete from Station_Datalogger_LChannel where sta='RNG' and seedchan<>'BHZ';
update Station_Sensor_Component set azimuth=360.0 where sta='RNG' and sensor_nb=1 and component_nb=1;

-- chain: a geophone whose high-pass has order 0; sensitivity: one whose
-- high-pass is normalized at 0 Hz, where it gives nothing.
insert into Sensor(sensor_id,name,serial_nb,ondate,offdate,nb_component) values
 (9601,'SM-6','GEO-0','1990/01/01 00:00:00','3000/01/01 00:00:00',1),
 (9602,'SM-6','GEO-Z','1990/01/01 00:00:00','3000/01/01 00:00:00',1);
insert into Sensor_Component(sensor_id,component_nb,channel_comp,component_type,sensitivity,frequency,seqresp_id) values
 (9601,1,'Z','VELOCITY',28.8,20.0,9401),
 (9602,1,'Z','VELOCITY',28.8,0.0,9402);
insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type) values
 (9401,1,'H',9501,(select min(id) from D_Unit where name='M/S'),(select min(id) from D_Unit where name='V'),'A'),
 (9402,1,'H',9502,(select min(id) from D_Unit where name='M/S'),(select min(id) from D_Unit where name='V'),'A');
insert into Response_HP(hp_id,filter_type,nb_pole,corner_freq,damping_value) values
 (9501,'BUTTERWORTH',0,4.5,0.6),
 (9502,'BUTTERWORTH',2,4.5,0.6);
delete from Station_Datalogger_LChannel where sta in ('HPO','A0Z') and seedchan<>'EHZ';
update Station_Sensor set sensor_id=9601 where sta='HPO' and sensor_nb=2;
update Station_Sensor set sensor_id=9602 where sta='A0Z' and sensor_nb=2;

-- sensitivity: a 1 sps channel whose sensitivity is stated at 1 Hz, above its
-- Nyquist frequency, through a five-tap FIR (10 -> 1 Hz) whose gain is stated
-- at 1 Hz too, where it passes 0.4 + 0.4 cos 36° + 0.2 cos 72° = 0.785410 of
-- its level at 0 Hz.
insert into Filter_FIR(fir_id,name,symmetry,gain) values (9021,'LP5','A',1.0);
insert into Filter_FIR_Data(fir_id,coeff_nb,type,coefficient,error) values
 (9021,1,'N',0.1,null),(9021,2,'N',0.2,null),(9021,3,'N',0.4,null),(9021,4,'N',0.2,null),(9021,5,'N',0.1,null);
insert into Filter_Sequence(seqfil_id,name,nb_filter,gain,frequency) values (9121,'LH1',1,null,null);
insert into Filter_Sequence_Data(seqfil_id,filter_nb,filter_id) values (9121,1,9251);
insert into Filter(filter_id,gain,frequency,in_sp_rate,out_sp_rate,"offset",delay,correction,seqresp_id) values
 (9251,1.0,1.0,10.0,1.0,0,0.2,0.2,9351);
insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type) values
 (9351,1,'F',9021,(select min(id) from D_Unit where name='COUNTS'),(select min(id) from D_Unit where name='COUNTS'),'D');
delete from Station_Datalogger_LChannel where sta='LHS' and seedchan<>'BHZ';
update Station_Datalogger_LChannel set seedchan='LHZ',channel='LHZ',samprate=1.0,rfrequency=1.0,seqfil_id=9121 where sta='LHS';

-- The same with the example's 1 sps chain as it was first written: its last
-- filter, DL1.D10 from 10 to 1 Hz, stated at 1 Hz, deep in its stop band.
update Filter set frequency=1.0 where filter_id=(select d.filter_id from Filter_Sequence_Data d ,Filter_Sequence q
 where q.name='DL1_1SPS' and d.seqfil_id=q.seqfil_id and d.filter_nb=7);
delete from Station_Datalogger_LChannel where sta='LHD' and seedchan<>'BHZ';
update Station_Datalogger_LChannel set seedchan='LHZ',channel='LHZ',samprate=1.0,rfrequency=1.0,
 seqfil_id=(select seqfil_id from Filter_Sequence where name='DL1_1SPS') where sta='LHD';

-- Polynomial channels: the vault temperature (LKI) through a filter-amplifier
-- channel of gain 10 with a one-pole low-pass at 0.1 Hz. POL states the gain
-- at 0.02 Hz, in the pass band: at 0 Hz, where the temperature is, the gain
-- is 10 sqrt(1 + (0.02/0.1)^2) = 10.198039. PZB states it at 1 Hz, where the
-- low-pass gives 0.1 / sqrt(0.1^2 + 1) = 0.0995037 of its pass band: a
-- finding, and the gain is taken as the pass band's.
insert into Filamp(filamp_id,name,serial_nb,ondate,offdate,nb_pchannel) values
 (9701,'LP-AMP','LPA-1','1990/01/01 00:00:00','3000/01/01 00:00:00',1),
 (9702,'LP-AMP','LPA-2','1990/01/01 00:00:00','3000/01/01 00:00:00',1);
insert into Filamp_PChannel(filamp_id,pchannel_nb,gain,frequency,seqresp_id) values
 (9701,1,10.0,0.02,9711),
 (9702,1,10.0,1.0,9712);
insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type) values
 (9711,1,'L',9721,(select min(id) from D_Unit where name='V'),(select min(id) from D_Unit where name='V'),'A'),
 (9712,1,'L',9722,(select min(id) from D_Unit where name='V'),(select min(id) from D_Unit where name='V'),'A');
insert into Response_LP(lp_id,filter_type,nb_pole,corner_freq,damping_value) values
 (9721,'BUTTERWORTH',1,0.1,0.0),
 (9722,'BUTTERWORTH',1,0.1,0.0);
insert into Station_Filamp(sta,net,filamp_nb,filamp_id,nb_pchannel,ondate,offdate) values
 ('POL','XX',1,9701,1,'2004/05/31 00:00:00','2012/07/18 10:30:00'),
 ('PZB','XX',1,9702,1,'2004/05/31 00:00:00','2012/07/18 10:30:00');
insert into Station_Filamp_PChannel(sta,net,filamp_nb,pchannel_nb,next_hard_type,next_hard_nb,next_hard_pchannel,ondate,offdate) values
 ('POL','XX',1,1,'D',2,1,'2004/05/31 00:00:00','2012/07/18 10:30:00'),
 ('PZB','XX',1,1,'D',2,1,'2004/05/31 00:00:00','2012/07/18 10:30:00');
update Station_Sensor_Component set next_hard_type='F',next_hard_nb=1,next_hard_pchannel=1 where sta in ('POL','PZB') and sensor_nb=2;
delete from Station_Datalogger_LChannel where sta in ('POL','PZB') and seedchan<>'LKI';

-- Filters as their type says: an L-4C-like sensor whose high-pass is an
-- order-2 Butterworth with damping 0 (its own 1/sqrt 2) and whose low-pass is
-- an order-4 Bessel (BSL); TYP's is an order-4 of a type that is neither.
insert into Sensor(sensor_id,name,serial_nb,ondate,offdate,nb_component) values
 (9603,'BES-1','BES-1','1990/01/01 00:00:00','3000/01/01 00:00:00',1),
 (9604,'CHEB-1','CHEB-1','1990/01/01 00:00:00','3000/01/01 00:00:00',1);
insert into Sensor_Component(sensor_id,component_nb,channel_comp,component_type,sensitivity,frequency,seqresp_id) values
 (9603,1,'Z','VELOCITY',171.0,5.0,9403),
 (9604,1,'Z','VELOCITY',171.0,5.0,9404);
insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type) values
 (9403,1,'H',9503,(select min(id) from D_Unit where name='M/S'),(select min(id) from D_Unit where name='V'),'A'),
 (9403,2,'L',9523,(select min(id) from D_Unit where name='M/S'),(select min(id) from D_Unit where name='V'),'A'),
 (9404,1,'L',9524,(select min(id) from D_Unit where name='M/S'),(select min(id) from D_Unit where name='V'),'A');
insert into Response_HP(hp_id,filter_type,nb_pole,corner_freq,damping_value) values (9503,'BUTTERWORTH',2,1.0,0.0);
insert into Response_LP(lp_id,filter_type,nb_pole,corner_freq,damping_value) values
 (9523,'bes',4,40.0,0.0),
 (9524,'CHEBYSHEV',4,40.0,0.0);
delete from Station_Datalogger_LChannel where sta in ('BSL','TYP') and seedchan<>'EHZ';
update Station_Sensor set sensor_id=9603 where sta='BSL' and sensor_nb=2;
update Station_Sensor set sensor_id=9604 where sta='TYP' and sensor_nb=2;

-- plausibility: a 40 sps channel with the band code H (HHN), an east
-- component at azimuth 45 (BHE), and an accelerometer's type on a sensor
-- that takes M/S (EHZ).
insert into Sensor(sensor_id,name,serial_nb,ondate,offdate,nb_component) values
 (9605,'ACC-1','ACC-1','1990/01/01 00:00:00','3000/01/01 00:00:00',1);
insert into Sensor_Component(sensor_id,component_nb,channel_comp,component_type,sensitivity,frequency,seqresp_id) values
 (9605,1,'Z','ACCELERATION',28.8,5.0,9405);
insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type) values
 (9405,1,'H',9505,(select min(id) from D_Unit where name='M/S'),(select min(id) from D_Unit where name='V'),'A');
insert into Response_HP(hp_id,filter_type,nb_pole,corner_freq,damping_value) values (9505,'BUTTERWORTH',2,1.0,0.7);
delete from Station_Datalogger_LChannel where sta='PLS' and seedchan='BHZ';
update Station_Datalogger_LChannel set seedchan='HHN',channel='HHN' where sta='PLS' and seedchan='BHN';
update Station_Sensor_Component set azimuth=45.0 where sta='PLS' and sensor_nb=1 and component_nb=3;
update Station_Sensor set sensor_id=9605 where sta='PLS' and sensor_nb=2;

-- epoch: an epoch that ends where it starts.
delete from Station_Datalogger_LChannel where sta='EPO' and seedchan<>'BHZ';
update Station set offdate=ondate where sta='EPO';

-- equipment-dates: SHB installs SHA's broadband sensor while SHA has it.
update Station_Sensor set sensor_id=(select sensor_id from Station_Sensor where sta='SHA' and sensor_nb=1)
 where sta='SHB' and sensor_nb=1;
delete from Station_Datalogger_LChannel where sta in ('SHA','SHB') and seedchan<>'BHZ';

-- decimation: a filter whose output rate is 0, so that its factor is
-- infinite; it must not reach the document as a number.
insert into Filter_Sequence(seqfil_id,name,nb_filter,gain,frequency) values (9190,'RATE0',1,null,null);
insert into Filter_Sequence_Data(seqfil_id,filter_nb,filter_id) values (9190,1,9290);
insert into Filter(filter_id,gain,frequency,in_sp_rate,out_sp_rate,"offset",delay,correction,seqresp_id) values
 (9290,1.0,1.0,400.0,0.0,0,0.0,0.0,9390);
insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type) values
 (9390,1,'F',9001,(select min(id) from D_Unit where name='COUNTS'),(select min(id) from D_Unit where name='COUNTS'),'D');
delete from Station_Datalogger_LChannel where sta='RT0' and seedchan<>'BHZ';
update Station_Datalogger_LChannel set seqfil_id=9190 where sta='RT0';
