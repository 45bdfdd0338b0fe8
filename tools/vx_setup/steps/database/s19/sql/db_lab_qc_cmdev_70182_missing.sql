select distinct d.LAB_DEVS_ID, cm.LAB_QC_CM_ID, cm.KEYCODE
from LAB_QC_CM cm
inner join LAB_QC_CMMETHODS cmm on cmm.LAB_QC_CM_ID = cm.LAB_QC_CM_ID
inner join LAB_METHODBIO mb on mb.LAB_METHODBIO_ID = cmm.LAB_METHODBIO_ID
inner join LAB_METHODS m on m.LAB_METHODS_ID = mb.LAB_METHODS_ID
inner join LAB_DEVS d on d.LAB_DEVS_ID = m.LAB_DEVS_ID
where not exists (select * from LAB_QC_CMDEV x where x.LAB_DEVS_ID = d.LAB_DEVS_ID and x.CODE = cm.KEYCODE)
order by d.LAB_DEVS_ID, cm.LAB_QC_CM_ID
