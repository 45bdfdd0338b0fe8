declare @ClinkID int, @PatClinkID int, @RiskTypeID int, @RisksID int, @OrgsID int, @OrgID int
declare ClRisks cursor local fast_forward for
  select distinct E.FM_CLINK_ID, E.FM_RISK_TYPE_ID
    from FM_CLINK_EXTORG E
   inner join FM_CLINK on FM_CLINK.FM_CLINK_ID = E.FM_CLINK_ID
   inner join FM_RISK_TYPE on FM_RISK_TYPE.FM_RISK_TYPE_ID = E.FM_RISK_TYPE_ID
open ClRisks
fetch next from ClRisks into @ClinkID, @RiskTypeID
while @@FETCH_STATUS = 0
begin
  exec up_get_id 'FM_CL_RISKS', 1, @RisksID output
  insert into FM_CL_RISKS (FM_CL_RISKS_ID, FM_CLINK_ID, FM_RISK_TYPE_ID) values (@RisksID, @ClinkID, @RiskTypeID)
  declare ClOrgs cursor local fast_forward for
    select FM_ORG_ID from FM_CLINK_EXTORG
     where FM_CLINK_ID = @ClinkID and FM_RISK_TYPE_ID = @RiskTypeID and FM_ORG_ID is not null
  open ClOrgs
  fetch next from ClOrgs into @OrgID
  while @@FETCH_STATUS = 0
  begin
    exec up_get_id 'FM_CL_RISK_ORGS', 1, @OrgsID output
    insert into FM_CL_RISK_ORGS (FM_CL_RISK_ORGS_ID, FM_CL_RISKS_ID, FM_ORG_ID) values (@OrgsID, @RisksID, @OrgID)
    fetch next from ClOrgs into @OrgID
  end
  close ClOrgs
  deallocate ClOrgs
  fetch next from ClRisks into @ClinkID, @RiskTypeID
end
close ClRisks
deallocate ClRisks

declare CpRisks cursor local fast_forward for
  select distinct E.FM_CLINK_PATIENTS_ID, E.FM_RISK_TYPE_ID
    from FM_CLINK_PATIENTS_EXTORG E
   inner join FM_CLINK_PATIENTS on FM_CLINK_PATIENTS.FM_CLINK_PATIENTS_ID = E.FM_CLINK_PATIENTS_ID
                               and FM_CLINK_PATIENTS.FORCED_EXTORGS = 1
   inner join FM_RISK_TYPE on FM_RISK_TYPE.FM_RISK_TYPE_ID = E.FM_RISK_TYPE_ID
open CpRisks
fetch next from CpRisks into @PatClinkID, @RiskTypeID
while @@FETCH_STATUS = 0
begin
  exec up_get_id 'FM_CP_RISKS', 1, @RisksID output
  insert into FM_CP_RISKS (FM_CP_RISKS_ID, FM_CLINK_PATIENTS_ID, FM_RISK_TYPE_ID) values (@RisksID, @PatClinkID, @RiskTypeID)
  declare CpOrgs cursor local fast_forward for
    select FM_ORG_ID from FM_CLINK_PATIENTS_EXTORG
     where FM_CLINK_PATIENTS_ID = @PatClinkID and FM_RISK_TYPE_ID = @RiskTypeID and FM_ORG_ID is not null
  open CpOrgs
  fetch next from CpOrgs into @OrgID
  while @@FETCH_STATUS = 0
  begin
    exec up_get_id 'FM_CP_RISK_ORGS', 1, @OrgsID output
    insert into FM_CP_RISK_ORGS (FM_CP_RISK_ORGS_ID, FM_CP_RISKS_ID, FM_ORG_ID) values (@OrgsID, @RisksID, @OrgID)
    fetch next from CpOrgs into @OrgID
  end
  close CpOrgs
  deallocate CpOrgs
  fetch next from CpRisks into @PatClinkID, @RiskTypeID
end
close CpRisks
deallocate CpRisks
