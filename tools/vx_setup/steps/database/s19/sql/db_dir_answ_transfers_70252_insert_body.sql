if @NUMROWS > 0
begin
  /* Позиции ПРН, покрывшие назначенную дозу, списывают строку плана */
  update DIR_ANSW set WRITE_OFF = 1
    from DIR_ANSW
    inner join (select DA.DIR_ANSW_ID,
                       DA.DRUG_DOSE * IsNull(PDD.DOSE, 1) as Q_DIR_ANSW,
                       SUM(T.QUANTITY) as Q_TRANSFERS
                  from inserted I
                  inner join DIR_ANSW DA (nolock) on DA.DIR_ANSW_ID = I.DIR_ANSW_ID
                  inner join DM_TRANSFERS T (nolock) on T.DM_TRANSFERS_ID = I.DM_TRANSFERS_ID
                  left outer join PATDIREC_DRUGS PD (nolock) on PD.PATDIREC_ID = DA.PATDIREC_ID
                  left outer join PATDIREC_DRUGS_DET PDD (nolock) on PDD.PATDIREC_DRUGS_ID = PD.PATDIREC_DRUGS_ID
                 group by DA.DIR_ANSW_ID, DA.DRUG_DOSE, PDD.DOSE) Q on Q.DIR_ANSW_ID = DIR_ANSW.DIR_ANSW_ID
   where Q.Q_TRANSFERS >= Q.Q_DIR_ANSW
end
