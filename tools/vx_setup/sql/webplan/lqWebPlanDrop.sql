SET ANSI_NULLS OFF
SET QUOTED_IDENTIFIER OFF
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_AddVisit]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[pl_AddVisit]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_CancelVisit]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[pl_CancelVisit]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_CheckUserLogin]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[pl_CheckUserLogin]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_GetMedecinExamsList]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[pl_GetMedecinExamsList]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_GetMedecinGrid]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[pl_GetMedecinGrid]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_GetModelExamsList]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[pl_GetModelExamsList]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_GetModelMedecinsList]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[pl_GetModelMedecinsList]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_GetModelParam]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[pl_GetModelParam]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_GetModelsList]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[pl_GetModelsList]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_GetPatientVisitsList]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[pl_GetPatientVisitsList]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_GetSubjDayParam]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[pl_GetSubjDayParam]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_GetSysVisitsList]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[pl_GetSysVisitsList]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_PlanTimeToTime]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[pl_PlanTimeToTime]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_SearchVisitTime]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[pl_SearchVisitTime]
SET ANSI_NULLS ON
SET QUOTED_IDENTIFIER ON
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_fPlanTimeToTime]') and xtype in (N'FN', N'IF', N'TF'))
drop function [dbo].[pl_fPlanTimeToTime]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_fTimeToPlanTime]') and xtype in (N'FN', N'IF', N'TF'))
drop function [dbo].[pl_fTimeToPlanTime]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_GetNumWeekInMonth]') and xtype in (N'FN', N'IF', N'TF'))
drop function [dbo].[pl_GetNumWeekInMonth]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_GetPlDay]') and xtype in (N'FN', N'IF', N'TF'))
drop function [dbo].[pl_GetPlDay]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_GetSubjAgenda]') and xtype in (N'FN', N'IF', N'TF'))
drop function [dbo].[pl_GetSubjAgenda]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_GetMedecinGridFunc]') and xtype in (N'FN', N'IF', N'TF'))
drop function [dbo].[pl_GetMedecinGridFunc]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_GetSubjDayParamFunc]') and xtype in (N'FN', N'IF', N'TF'))
drop function [dbo].[pl_GetSubjDayParamFunc]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_GetSubjDayParamText]') and xtype in (N'FN', N'IF', N'TF'))
drop function [dbo].[pl_GetSubjDayParamText]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_GetMedecinGridFunc2]') and xtype in (N'FN', N'IF', N'TF'))
drop function [dbo].[pl_GetMedecinGridFunc2]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_WeekDay]') and xtype in (N'FN', N'IF', N'TF'))
drop function [dbo].[pl_WeekDay]
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[pl_GetDayEnabled]') and xtype in (N'FN', N'IF', N'TF'))
drop function [dbo].[pl_GetDayEnabled]
